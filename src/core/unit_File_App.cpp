// unit_File: the application status record, filled once at start-up.
#include <cstring>
#include <memory>

#include "dov_version.h"
#include "platform/files.h"
#include "platform/errors.h"
#include "platform/version.h"
#include "platform/version_table.h"
#include "unit_File.h"

namespace unit_File {

namespace {

// The delimiters that end the directory part of a path: the OS's own, and on
// Windows the drive delimiter too.
bool IsPathDelimiter(char16_t c) {
    const char16_t delimiter = platform::PathDelimiter();
    return c == delimiter || (delimiter == u'\\' && c == u':');
}

// The zero-terminated text of a version value, never read past the value's own length.
std::u16string VersionText(const void* value, uint32_t length) {
    std::u16string_view text(static_cast<const char16_t*>(value), length);
    return std::u16string(text.substr(0, text.find(u'\0')));
}

}  // namespace

std::u16string ExtractAppPath(const std::u16string& exePath) {
    for (size_t i = exePath.size(); i > 0; --i)
        if (IsPathDelimiter(exePath[i - 1])) return exePath.substr(0, i);
    return std::u16string();
}

std::u16string ExtractAppName(const std::u16string& exePath) {
    std::u16string name = exePath.substr(ExtractAppPath(exePath).size());
    const auto dot = name.find(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

void LoadVersionInfo() {
    const std::u16string exePath = platform::ExecutablePath();
    const uint32_t size = platform::GetFileVersionInfoSize(exePath);
    if (size == 0) RaiseLastOSError();
    const auto buffer = std::make_unique<uint8_t[]>(size);
    if (!platform::GetFileVersionInfo(exePath, size, buffer.get())) RaiseLastOSError();

    const void* value = nullptr;
    uint32_t length = 0;
    if (!platform::VerQueryValue(buffer.get(), u"\\VarFileInfo\\Translation\\", &value, &length))
        RaiseLastOSError();
    // Only the first entry of the translation table counts; a table too short
    // to hold one is no translation table.
    if (length < sizeof(TLandCodepage)) {
        platform::SetLastError(platform::VersionErrorResourceTypeNotFound);
        RaiseLastOSError();
    }
    TLandCodepage translation;
    std::memcpy(&translation, value, sizeof translation);
    const std::u16string lang = Utf8ToText(HexText(translation.wLanguage, 4) + HexText(translation.wCodePage, 4));

    if (platform::VerQueryValue(buffer.get(), u"\\StringFileInfo\\" + lang + u"\\LegalCopyright", &value, &length))
        App.Copyright = VersionText(value, length);
    if (platform::VerQueryValue(buffer.get(), u"\\StringFileInfo\\" + lang + u"\\FileVersion", &value, &length))
        App.Version = VersionText(value, length);
}

std::string AppVersionText(std::string_view program) {
    LoadVersionInfo();
    std::string text = std::string(program) + " (DOV II) " + TextToUtf8(App.Version) + "\n";
    if (!App.Copyright.empty()) text += TextToUtf8(App.Copyright) + "\n";
    return text + DOV_LICENSE_LINE "\n";
}

void SetAppStatus(const std::vector<std::u16string>& args, int32_t screenW, int32_t screenH) {
    LoadVersionInfo();
    const std::u16string exePath = platform::ExecutablePath();
    App.Path = ExtractAppPath(exePath);
    App.Name = ExtractAppName(exePath);
    if (!args.empty()) App.Option = args.front();
    App.ScreenW = screenW;
    App.ScreenH = screenH;
}

}  // namespace unit_File
