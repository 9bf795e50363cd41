#pragma once

// The renderer's settings as a scene description gives them (`renderer FIELD=VALUE ...`): the
// host turns each into the chunk a saved scene would hold for it, and the renderer loads those
// chunks as it loads a saved scene's, so described and saved scenes take one road.
//
// The fields are the renderer's output settings that scenes keep (docs/scene-format.md lists
// them with their chunks); each chunk holds, little-endian:
//
//     flag     one byte, 1 or 0           the words on, off, true, false, yes, no, 1, 0
//     double   eight bytes, IEEE 754      a finite number
//     text     the text and a NUL         one word (quoted for blanks), 8-bit as written
//
// A field the renderer keeps no chunk for (the palette, the SWF line width, the time range) or
// never takes from a scene (showing frames on the laser, loading the controller's memory) is
// refused with the reason and, where there is one, the environment variable that sets it.

#include "host/HostScene.h"

#include <string>

class ISave;

namespace host {

/// Puts the chunk of the renderer's setting `field` (compared without regard to case) with
/// `value` into `chunks`, replacing one given before. False with `error` set for a field the
/// renderer has no setting of, a setting scenes do not set, or a value of the wrong form.
bool SetRendererSetting(const std::string& field, const std::string& value, RendererChunks& chunks,
                        std::string& error);

/// Writes `chunks` into the open chunk of `save`, in the order of their ids.
void PutRendererChunks(ISave& save, const RendererChunks& chunks);

} // namespace host
