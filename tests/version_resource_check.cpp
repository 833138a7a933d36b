// Checks the version resource of a Windows program, as Windows shows it in
// the file's properties: `version_resource_check PROGRAM X.Y.Z` exits 0 if
// the program's numeric file version is X.Y.Z.0 and its FileVersion and
// ProductVersion strings are X.Y.Z, and says what it found otherwise.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring widened(const char* text)
{
    return {text, text + std::char_traits<char>::length(text)};
}

// The string `name` of the resource's US English, Unicode block, or "".
std::wstring version_string(const std::vector<char>& resource, const wchar_t* name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(resource.data(), path.c_str(), &value, &length) == 0 || length == 0) {
        return {};
    }
    return static_cast<const wchar_t*>(value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: version_resource_check PROGRAM X.Y.Z\n", stderr);
        return 2;
    }
    const std::wstring program = widened(argv[1]);
    const std::wstring expected = widened(argv[2]);
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    std::vector<char> resource(size);
    if (size == 0 || GetFileVersionInfoW(program.c_str(), 0, size, resource.data()) == 0) {
        std::fprintf(stderr, "%s has no version resource\n", argv[1]);
        return 1;
    }
    void* fixed = nullptr;
    UINT fixed_length = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    if (VerQueryValueW(resource.data(), L"\\", &fixed, &fixed_length) == 0 ||
        std::swscanf(expected.c_str(), L"%u.%u.%u", &major, &minor, &patch) != 3) {
        std::fprintf(stderr, "%s: no fixed file version, or %s is no version\n", argv[1], argv[2]);
        return 1;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    const bool numbers_match = info->dwFileVersionMS == ((major << 16U) | minor) &&
                               info->dwFileVersionLS == (patch << 16U);
    const std::wstring file_version = version_string(resource, L"FileVersion");
    const std::wstring product_version = version_string(resource, L"ProductVersion");
    if (!numbers_match || file_version != expected || product_version != expected) {
        std::fprintf(stderr,
                     "%s: file version %08lx %08lx, FileVersion \"%ls\", "
                     "ProductVersion \"%ls\"; expected %s\n",
                     argv[1], info->dwFileVersionMS, info->dwFileVersionLS, file_version.c_str(),
                     product_version.c_str(), argv[2]);
        return 1;
    }
    return 0;
}
