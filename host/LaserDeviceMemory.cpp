/*
 * Keeps one string under a per-user key of the program's registry store and reads it back, opening
 * and closing the key within each call so that no handle outlives it. Both functions use the same
 * key and value names, so the one finds what the other wrote. A failing registry call is turned
 * into text by LinuxReasonOf, or into its bare number when that gives nothing.
 */
#include "host/LaserDeviceMemory.h"

#include "host/CommandChecks.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryBackend.h"

namespace host {
namespace {

/// Where the plug-in keeps the laser device the user chose and asked to remember.
constexpr const char* kDeviceKey = "Software\\Ostravel\\DizoDI\\vorPane max ZDV";
constexpr const char* kDeviceValue = "LaserDevice";

} // namespace

bool RememberLaserDevice(const std::string& device, std::string& error) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, kDeviceKey, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, kDeviceValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(device.c_str()),
                                static_cast<DWORD>(device.size() + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        // The settings are files in their folder: the C library's reason, as for other files.
        std::string reason = LinuxReasonOf(static_cast<DWORD>(result));
        if (reason.empty()) {
            reason = "error " + std::to_string(result);
        }
        error = "cannot remember the laser device '" + device + "' in the settings folder '" +
                RegistryStoreFolder() + "': " + reason;
        return false;
    }
    return true;
}

std::string RememberedLaserDevice(std::string* r_unread) {
    const auto unread = [r_unread](LONG result) {
        if (r_unread != nullptr) {
            *r_unread = LinuxReasonOf(static_cast<DWORD>(result));
            if (r_unread->empty()) {
                *r_unread = "error " + std::to_string(result);
            }
        }
        return std::string();
    };
    HKEY key = nullptr;
    // Creating rather than opening makes a missing key no error when nothing was ever remembered.
    if (const LONG result =
            RegCreateKeyExA(HKEY_CURRENT_USER, kDeviceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ, nullptr, &key, nullptr);
        result != ERROR_SUCCESS) {
        return unread(result);
    }
    char text[256] = {};
    DWORD type = 0;
    // One byte of the zeroed buffer is held back, so the text ends in a null even when the stored
    // bytes do not.
    DWORD size = sizeof text - 1;
    const LONG result =
        RegQueryValueExA(key, kDeviceValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    // A missing value is the normal "none remembered": it gives an empty string and leaves
    // r_unread untouched.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        return unread(result);
    }
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

} // namespace host
