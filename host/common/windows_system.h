// What the Windows implementations share: names as UTF-16 for the W
// functions (the API and pcl2txt speak UTF-8), and Windows' error codes
// as the errno values the rest of the host reports.  Windows builds only.
#pragma once

#include <windows.h>

#include <string>

namespace vs_host {

// UTF-8 as UTF-16; false, with errno EILSEQ, for bytes that are no UTF-8.
bool WideName(const std::string &utf8, std::wstring *wide);
// UTF-16 as UTF-8 (an unpaired surrogate as U+FFFD).
std::string Utf8Name(const wchar_t *wide);
// The errno for a Windows error code: EIO for one with no match.
int ErrnoOf(DWORD error);
// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();

}  // namespace vs_host
