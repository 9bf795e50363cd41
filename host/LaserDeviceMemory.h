#pragma once

// The laser device the user chose and asked to remember, kept where the plug-in reads it: the
// value "LaserDevice" of the plug-in's key "vorPane max ZDV" in the program's store.

#include <string>

namespace host {

/// How a laser device is named.
inline constexpr const char* kDeviceHint = "a controller's name or address (0.0.0.0 for any)";

/// Stores `device` as the laser device the user chose and asked to remember: the value
/// "LaserDevice" of the plug-in's key "vorPane max ZDV" in the program's store, which the plug-in
/// reads as it starts. False with `error` set when the store cannot be written.
bool RememberLaserDevice(const std::string& device, std::string& error);

/// The laser device the user chose and asked to remember (RememberLaserDevice, or the plug-in's
/// device dialog); empty when none is, or when the store cannot be read: then `r_unread`, when
/// given, says why (empty when none is remembered).
std::string RememberedLaserDevice(std::string* r_unread = nullptr);

} // namespace host
