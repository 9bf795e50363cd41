#pragma once

// What a viewport's graphics window recorded in its last redraw, drawn into a picture of the
// window's size: the host program writes it as a PNG file (`vorpane interactive`), so that what
// a plug-in drew over a viewport can be looked at without a screen.
//
// The picture starts in the viewport's background colour (the host's user-interface colour 41);
// the record's clears fill their rectangle with their colour and its lines are drawn one pixel
// wide, end points included, in their colour; texts are not drawn (the record keeps them).

#include <string>

class GraphicsWindow;
class TakenFolder;

namespace host {

/// What the record held: its lines and texts.
struct ViewportRecordCounts {
    int lines = 0;
    int texts = 0;
};

/// Draws the record of `gw` into a picture of its size and writes it as the PNG file `name` (a
/// plain name) of the held folder `folder` (platform/win/TakenFolder.h: made and put in place
/// through the folder's descriptor), `path` naming it in messages. False with `error` set when
/// the file cannot be written. `r_counts` tells what it held.
bool WriteViewportPicture(const GraphicsWindow& gw, const TakenFolder& folder,
                          const std::string& name, const std::string& path,
                          ViewportRecordCounts& r_counts, std::string& error);

} // namespace host
