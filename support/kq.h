// kq.h -- the whole support library.
#pragma once

#include "kqframe.h"
#include "kqinput.h"
#include "kqmap.h"
#include "kqstring.h"
