// Fuzz target: the registry store's text form (RegistryTree::FromText), and the store itself
// reading a hive file that holds the input. A text that was read is written again (ToText) and
// must read back to the same text.
//
// Input: one byte of settings (bit 0: through the file store), then the text.

#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

using win32_registry::RegistryTree;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) != 0) {
        // The store moves a file it cannot read aside; the next input writes a new one.
        const std::string& path = fuzz::WriteInputFile(data + 1, size - 1, "HKEY_CURRENT_USER.txt");
        const std::string folder = path.substr(0, path.rfind('/'));
        const auto store = MakeFileRegistryBackend(folder);
        DWORD type = 0;
        std::string value;
        static_cast<void>(store->QueryValue(RegistryHive::CurrentUser, "Software\\Ostravel\\DizoDI",
                                            "CryptKey", type, value));
        // Files moved aside would pile up over a run.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
        return 0;
    }
    RegistryTree tree;
    std::string error;
    if (!tree.FromText(text, error)) {
        fuzz::Check(!error.empty());
        return 0;
    }
    const std::string written = tree.ToText("HKEY_CURRENT_USER");
    RegistryTree again;
    fuzz::Check(again.FromText(written, error));
    fuzz::Check(again.ToText("HKEY_CURRENT_USER") == written);
    return 0;
}
