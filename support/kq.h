// kq.h -- the whole support library.
#pragma once

#include "kqframe.h"
#include "kqmap.h"
#include "kqstring.h"
