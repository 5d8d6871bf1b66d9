#pragma once
// The engine's texts are code page 932 bytes; a Linux console wants UTF-8.
#include <iconv.h>
#include <string>

namespace vexa::cli {

inline std::string ForConsole(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == iconv_t(-1)) return text;
  std::string in = text, out(text.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == size_t(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace vexa::cli
