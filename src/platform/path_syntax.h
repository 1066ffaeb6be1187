// How a path splits into its components: the one thing about paths that
// the rooms above know differs between the systems.  Linux separates with
// '/' only; Windows with '\' and '/' both, after an optional drive prefix
// ("C:").  Names are UTF-8 inside on both, so a byte 0x5C is always '\'
// itself, never the second byte of a Shift-JIS character.
#ifndef RUX_PLATFORM_PATH_SYNTAX_H
#define RUX_PLATFORM_PATH_SYNTAX_H

#include <cstddef>

// True when `byte` separates two components of a path.
inline bool is_path_separator(char byte) {
#ifdef _WIN32
  return byte == '/' || byte == '\\';
#else
  return byte == '/';
#endif
}

// True when `text` holds a byte that would make a name of it reach into
// another directory: a separator or, on Windows, a drive's ':'.
inline bool holds_directory_syntax(const char* text) {
  for (; *text != '\0'; text++) {
#ifdef _WIN32
    if (*text == ':') {
      return true;
    }
#endif
    if (is_path_separator(*text)) {
      return true;
    }
  }
  return false;
}

// True when the first two of `length` bytes of `path` are a drive prefix.
inline bool has_drive_prefix(const char* path, std::size_t length) {
#ifdef _WIN32
  char letter = static_cast<char>(path[0] | 0x20);
  return length >= 2 && letter >= 'a' && letter <= 'z' && path[1] == ':';
#else
  (void)path;
  (void)length;
  return false;
#endif
}

// Where the last component of the first `length` bytes of `path` begins:
// after its last separator or its drive prefix; 0 when it has neither.
inline std::size_t last_component_start(const char* path, std::size_t length) {
  std::size_t start = has_drive_prefix(path, length) ? 2 : 0;
  for (std::size_t i = start; i < length; i++) {
    if (is_path_separator(path[i])) {
      start = i + 1;
    }
  }
  return start;
}

/*
 * Puts the directory part of `path` into `out`, a field of `size` bytes:
 * everything before its last component, separator or drive prefix
 * included, or "." when the path has neither.  False, with `out` empty,
 * when it does not fit.
 */
inline bool directory_part(const char* path, char* out, std::size_t size) {
  std::size_t length = 0;
  while (path[length] != '\0') {
    length++;
  }
  std::size_t start = last_component_start(path, length);
  const char* part = start == 0 ? "." : path;
  std::size_t part_length = start == 0 ? 1 : start;
  if (part_length >= size) {
    if (size > 0) {
      out[0] = '\0';
    }
    return false;
  }
  for (std::size_t i = 0; i < part_length; i++) {
    out[i] = part[i];
  }
  out[part_length] = '\0';
  return true;
}

#endif
