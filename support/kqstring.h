// kqstring.h -- bounded single-byte strings and path names.
//
// All text is zero-terminated and lives in fixed buffers owned by the
// caller; capacities count the terminator. Longer text is cut, never
// reallocated, and the cut is reported only through return values.
//
// Size convention of kqStrCopy and kqCharAppend: size < 0 replaces the
// buffer's text (capacity -size), size > 0 appends at its terminator
// (capacity size), size 0 does nothing. For a 1024-byte buffer: -1024
// sets it, 1024 extends it.
#pragma once

// Compares exactly n bytes as unsigned values (a zero byte does not stop
// it); n == 0 compares min(strlen a, strlen b) + 1 bytes, a whole-string
// compare. fold != 0 lowers 'A'..'Z' only. Returns the difference of the
// first differing pair, or 0. The caller guarantees n readable bytes on
// both sides: as a starts-with test on mapped bytes, check the room first.
int kqStrNCmp(const char* a, const char* b, int n, int fold);

// Copies src by the size convention. Returns 0 when all of src fit; the
// first byte of src that did not fit (as unsigned char, so never 0 or -1)
// when it was cut; -1 when src is null (dst only terminated: emptied in
// replace mode, unchanged in append mode); 1 when size is 0 (dst untouched).
int kqStrCopy(char* dst, int size, const char* src);

// Stores ch when length + 1 < capacity, then terminates. Returns 0 while
// one more character would still fit, otherwise length + 2 - capacity
// (length after the call): positive means the buffer is full, whether or
// not ch was stored. 1 when size is 0.
int kqCharAppend(char* dst, int size, int ch);

// Copies one field of a text line into dst (capacity size, emptied first)
// and returns where the next field starts, or null when this was the last
// field of the line (dst still holds it). Fields are separated by blanks
// or one ','; a field opened by ' or " runs to the same quote. A zero
// byte, '\n' or '\r' ends the line, inside quotes too. A field that would
// not fit is cut at size - 1 characters and null is returned.
// A blank separator does not swallow a following ',': "a , b" gives the
// fields a, (empty), b.
const char* kqNextField(const char* text, char* dst, int size);

// kqNextField over bytes that need not be zero-terminated: reaching `end`
// acts as a line end, so no byte at or after `end` is read.
const char* kqNextFieldN(const char* text, const char* end, char* dst, int size);

// The first byte in [p, end) that equals a, b, c or d, or end when there
// is none (a search for fewer bytes repeats one). Reads only inside
// [p, end). Where the processor has SSE2 it tests 16 bytes at a time;
// kqFindByte4Plain is the byte-by-byte reading it must agree with.
const char* kqFindByte4(const char* p, const char* end, char a, char b, char c, char d);
const char* kqFindByte4Plain(const char* p, const char* end, char a, char b, char c, char d);

// First graphic character (0x21..0x7E) among the first n of text, or 0
// when a zero byte comes first or there is none.
int kqFirstGraphic(const char* text, int n);

// Splits path in place ('/' and '\\' separate; "X:" is a drive) and sets
// the start index of each part, -1 for an absent part. The directory keeps
// its trailing separator and is not terminated in place; the ':' after a
// drive letter and the last '.' of the name (unless it is the name's first
// character) are overwritten by terminators. Returns 1 for a path of
// length 0 or over 1024 (indices all -1), else 0.
int kqSplitPath(char* path, int* drive, int* dir, int* name, int* ext);

// Splits a private copy of path (cut at 1023 characters) and fills each
// output given (any may be null), an absent part as "": ext (capacity 16),
// name (256), dir (1024, up to and including its last separator),
// driveLetter (the letter, or 0). Returns 1, writing nothing, when the
// path cannot be split; else 0.
int kqPathParts(const char* path, char* driveLetter, char* dir, char* name, char* ext);

// The name part of path without directory and extension, "" when there is
// none. out (256 bytes) may be null: then one static buffer, shared with
// kqModuleFileName, holds the result until the next call of either.
const char* kqModuleName(const char* path, char* out);

// The name part with its extension ("geostamp.cpp"); as kqModuleName.
const char* kqModuleFileName(const char* path, char* out);

// Drops a UTF-8 sequence left incomplete at the end of text, as a copy cut
// to fit its buffer leaves it: its lead byte and the continuation bytes
// after it are cut off, so that the text does not end in half a character.
// Text that ends in a whole character, or in bytes that start no UTF-8
// sequence, is left as it is.
void kqTrimPartialUtf8(char* text);

// dst (1024 bytes) = dir + '/' + name, the path of one entry of a
// directory walk. A dir given as "d/" yields "d//name". Returns 0, or the
// first byte that did not fit (dst then holds the first 1023 bytes), or -1
// when dir or name is null (dst emptied).
int kqJoinPath(char* dst, const char* dir, const char* name);
