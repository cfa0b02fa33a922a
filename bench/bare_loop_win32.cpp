// The Windows yardstick of wine_bench.sh: the same job as bare_loop.cpp in a plain loop over
// Win32 calls, on purpose without the runtime library: the fastest a single thread can graft a
// block into every page of a tree, with nothing the tool owes its users.
//
// Walks <root> depth first with FindFirstFileExW/FindNextFileW, skipping every entry whose name
// starts with ".". For each file whose name ends in ".html" it opens the page, reads it whole
// into one buffer that is reused from page to page, finds the line holding "<!--XSTARTX-->" and
// the first line at or after it holding "<!--XENDX-->", writes the bytes before the start line,
// the content of <blockfile> and the bytes after the end line into a temporary file in the
// page's folder, and renames that over the page (MoveFileExW). Pages without both markers, and
// every entry that cannot be read, are left alone without a word.
//
// Usage: bare_loop_win32 <blockfile> <root>
// Exit status 0 when the walk ran; 1 for bad arguments or an unreadable block file or root.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kStart = "<!--XSTARTX-->";
constexpr std::string_view kEnd = "<!--XENDX-->";

std::string block;
std::vector<char> buffer;  // the page in hand; grows to the largest page and is kept

bool endsWithHtml(const std::wstring& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, L".html") == 0;
}

// Reads the file at `path` whole into buffer; its size, or -1.
long readWhole(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  long got = -1;
  if (::GetFileSizeEx(file, &size)) {
    const auto wanted = static_cast<std::size_t>(size.QuadPart);
    if (wanted > buffer.size()) buffer.resize(wanted + wanted / 4);
    std::size_t done = 0;
    while (done < wanted) {
      DWORD n = 0;
      if (!::ReadFile(file, buffer.data() + done, static_cast<DWORD>(wanted - done), &n, nullptr) || n == 0) break;
      done += n;
    }
    got = static_cast<long>(done);
  }
  ::CloseHandle(file);
  return got;
}

void graftPage(const std::wstring& folder, const std::wstring& name) {
  const std::wstring path = folder + L"\\" + name;
  const long size = readWhole(path);
  if (size <= 0) return;
  const std::string_view page(buffer.data(), static_cast<std::size_t>(size));
  const std::size_t start = page.find(kStart);
  if (start == std::string_view::npos) return;
  const std::size_t newline = page.rfind('\n', start);
  const std::size_t startLine = newline == std::string_view::npos ? 0 : newline + 1;
  const std::size_t close = page.find(kEnd, startLine);
  if (close == std::string_view::npos) return;
  const std::size_t lineEnd = page.find('\n', close);
  const std::size_t afterEnd = lineEnd == std::string_view::npos ? page.size() : lineEnd + 1;

  const std::wstring temp = folder + L"\\.bare_loop.tmp";
  HANDLE out = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  const std::string_view parts[3] = {page.substr(0, startLine), block, page.substr(afterEnd)};
  bool written = true;
  for (std::string_view part : parts) {
    DWORD n = 0;
    written =
        written && (part.empty() ||
                    (::WriteFile(out, part.data(), static_cast<DWORD>(part.size()), &n, nullptr) && n == part.size()));
  }
  ::CloseHandle(out);
  if (written) {
    ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  } else {
    ::DeleteFileW(temp.c_str());
  }
}

// The names are taken before any page is renamed, so a page replaced during the walk is never
// listed twice.
void walk(const std::wstring& folder) {
  std::vector<std::wstring> files;
  std::vector<std::wstring> folders;
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = folder + L"\\*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name[0] == L'.') continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      folders.push_back(name);
    } else if (endsWithHtml(name)) {
      files.push_back(name);
    }
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  for (const std::wstring& name : files) graftPage(folder, name);
  for (const std::wstring& name : folders) walk(folder + L"\\" + name);
}

std::wstring widen(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(size > 0 ? static_cast<std::size_t>(size) : 0, L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_loop_win32 <blockfile> <root>\n");
    return 1;
  }
  const long blockSize = readWhole(widen(argv[1]));
  if (blockSize < 0) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  block.assign(buffer.data(), static_cast<std::size_t>(blockSize));
  std::wstring root = widen(argv[2]);
  const DWORD attributes = ::GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    std::fprintf(stderr, "%s: no folder\n", argv[2]);
    return 1;
  }
  while (root.size() > 1 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
  walk(root);
  return 0;
}
