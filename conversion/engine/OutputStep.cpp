// The output step of the per-picture job: the converted picture goes to the controller at once
// (and into a picture file), or to the Send Task for live display, and is then reported as the
// final picture. Also the sending of a picture as one frame, shared with the Send Task.

#include "conversion/engine/LCvtLink.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/engine/LSendTask.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/PicFile.h"
#include "conversion/picture/PicRecord.h"
#include "system/archive/CError.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"

template <class Write>
bool LDxfParser::WithDisplayPoints(Write write) {
    const int32_t own = m_picture.GetPointEstimate();
    const bool replaced = m_context->o_override_display_points > 0;
    if (replaced) {
        m_picture.SetPointEstimate(m_context->o_override_display_points);
    }
    const bool written = write();
    if (replaced) {
        m_picture.SetPointEstimate(own);
    }
    return written;
}

bool LDxfParser::Output(const XAString<char>& name) {
    LCvtCtx& ctx = *m_context;
    if (ctx.IsAborted()) {
        return false;
    }
    if (ctx.o_zdv_tavro || ctx.o_local_write || ctx.o_zdv_memory) {
        // At once, through the job's own connection; the Send Task is not used.
        const bool sent = WithDisplayPoints([&] {
            return SendToController(m_picture, m_connection.Get(), ctx.GetError(), ctx.o_color_hsv,
                                    ctx.o_zdv_display, ctx.o_zdv_tavro, ctx.o_zdv_memory,
                                    ctx.o_zdv_cat_name.CStr(), ctx.o_zdv_pic_name.CStr(), false);
        });
        if (!sent) {
            ctx.GetError().SetError("Write failed", 0);
            return false;
        }
        if (ctx.o_local_write && !WritePictureFile(name, ctx.o_dest_dir)) {
            return false;
        }
    } else if (ctx.o_zdv_display && m_environment.sendTask != nullptr) {
        m_environment.sendTask->Submit(m_picture, &ctx.GetError(), ctx.o_color_hsv,
                                       ctx.o_override_display_points, m_deviceName.CStr(), true,
                                       false, ctx.o_zdv_cat_name.CStr(), ctx.o_zdv_pic_name.CStr(),
                                       false);
    }
    // The job is done with its picture: a context that keeps it takes it without a copy.
    ctx.ReportFinalPicture(m_picture);
    return true;
}

bool LDxfParser::WritePictureFile(const XAString<char>& name, const XAString<char>& folder) {
    const XRef<TakenFolder>& held = m_context->GetPictureFolder();
    CError result;
    WithDisplayPoints([&] {
        if (held) {
            // The folder its submitter took: the file is made there under its plain name,
            // through the folder's descriptor, and no folder is made by a path.
            result = m_picture.ExportToFile(*held.Get(), MakePictureFileName(name.CStr()).CStr(),
                                            m_context->o_color_hsv);
        } else {
            const XAFsName<char> path = MakePictureFilePath(name.CStr(), folder.CStr());
            result = m_picture.ExportToFile(path.CStr(), m_context->o_color_hsv);
        }
        return !result.IsError();
    });
    if (result.IsError()) {
        m_context->GetError().Merge(result);
        return false;
    }
    return true;
}

bool SendToController(const LPic& picture, LCvtConnectionInterface* connection, CError& r_error,
                      bool hsvColors, bool display, bool editor, bool memory,
                      const char* catalogueName, const char* pictureName, bool noWait) noexcept {
    if (connection == nullptr) {
        return false;
    }
    XRef<PicRecord> records;
    XRef<PicColorValue> colors;
    const int32_t count = picture.MakePicRecords(r_error, records, hsvColors ? &colors : nullptr);
    if (count == 0) {
        return false;
    }
    if (!connection->Connect(r_error)) {
        return false;
    }
    LCvtFrame frame;
    frame.records = records.Get();
    frame.colors = hsvColors ? colors.Get() : nullptr;
    frame.count = count;
    frame.pointEstimate = picture.GetPointEstimate();
    frame.display = display;
    frame.editor = editor;
    frame.memory = memory;
    frame.catalogueName = catalogueName;
    frame.pictureName = pictureName;
    frame.noWait = noWait;
    if (!connection->SendFrame(frame)) {
        r_error.Merge(connection->GetLastError(true));
        connection->Disconnect();
        return false;
    }
    return true;
}
