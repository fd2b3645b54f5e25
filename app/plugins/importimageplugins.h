#pragma once
// Registers the HEIF and RAW readers with the toolkit before main runs, so
// that every QImageReader and QImageWriter of the process sees them.
//
// Include this header in exactly one source file of a program (the one
// that holds main, or for a test program one of its test files) and link
// skylace_imageplugins; a second inclusion would register them twice.

#include <QtPlugin>

Q_IMPORT_PLUGIN(QHeifPlugin)
Q_IMPORT_PLUGIN(QRawPlugin)
