#include "plugin/QXRendererClassDesc.h"

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/PluginActions.h"
#include "plugin/ResourceString.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"

#include <cstdint>
#include <new>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// The error of a block that announces the manager's block when no manager is installed: the
// block's length is the manager's to know, so nothing after it can be read.
constexpr const char* kNoManagerError = "QXRendererClassDesc::Load: No parameter manager!";

} // namespace

void* QXRendererClassDesc::Create(BOOL) {
    // The host reads the pointer as the object's Animatable.
    try {
        return static_cast<Animatable*>(new (std::nothrow) LVorpaneRenderer());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* QXRendererClassDesc::ClassName() {
    return GetResourceString(LVorpaneRenderer::kClassNameString);
}

Class_ID QXRendererClassDesc::ClassID() {
    return Class_ID(LVorpaneRenderer::kClassIdA, LVorpaneRenderer::kClassIdB);
}

ActionTable* QXRendererClassDesc::GetActionTable(int) {
    return CreateActionTable();
}

BOOL QXRendererClassDesc::NeedsToSave() {
    const LCvtParManager* manager = GetCvtParManager();
    return manager != nullptr && manager->NeedsToSave() ? TRUE : FALSE;
}

IOResult QXRendererClassDesc::Save(ISave* isave) {
    if (isave == nullptr) {
        return IO_ERROR;
    }
    MemoryArchive archive(kSaveCapacity);
    archive.WriteVersion(kBlockVersion, kBlockVersion);
    if (const LCvtParManager* manager = GetCvtParManager()) {
        archive.WriteCount(kManagerBlockCount);
        manager->Save(archive);
    }
    archive.WriteCount(kEndCount);
    const XAString<char> bytes = archive.GetString();
    if (bytes.IsEmpty() || archive.HasError()) {
        return IO_ERROR;
    }
    const auto length = static_cast<ULONG>(bytes.GetLength());
    isave->BeginChunk(kParameterSetsChunk);
    ULONG written = 0;
    const IOResult result = isave->Write(bytes.CStr(), length, &written);
    isave->EndChunk();
    return result == IO_OK && written == length ? IO_OK : IO_ERROR;
}

IOResult QXRendererClassDesc::Load(ILoad* iload) {
    // The manager asks for a redraw as it publishes the sets; it runs once, when the load ends.
    ConversionDeferGuard defer;
    m_lastLoadError = CError();
    if (iload == nullptr) {
        return IO_OK;
    }
    while (iload->OpenChunk() == IO_OK) {
        if (iload->CurChunkID() == kParameterSetsChunk && iload->CurChunkLength() != 0) {
            LoadBlock(*iload, iload->CurChunkLength());
        }
        static_cast<void>(iload->CloseChunk());
    }
    return IO_OK;
}

void QXRendererClassDesc::LoadBlock(ILoad& iload, ULONG length) {
    // The open chunk holds `length` bytes (ILoad refuses a chunk that runs past the file), so the
    // buffer is never larger than the data; a block too long for an archive is skipped.
    if (length > static_cast<ULONG>(MemoryArchive::kMaxLength)) {
        m_lastLoadError.SetOutOfMemory();
        return;
    }
    XAString<char> bytes;
    char* buffer = bytes.GetBufferForOverwrite(static_cast<int32_t>(length));
    if (buffer == nullptr) {
        m_lastLoadError.SetOutOfMemory();
        return;
    }
    ULONG read = 0;
    if (iload.Read(buffer, length, &read) != IO_OK || read != length) {
        return;
    }
    MemoryArchive archive(bytes, static_cast<int32_t>(length));
    if (archive.ReadVersionNotNewer(kBlockVersion)) {
        LCvtParManager* manager = GetCvtParManager();
        while (!archive.HasError()) {
            const int32_t count = archive.ReadCount();
            if (archive.HasError() || count == kEndCount) {
                break;
            }
            if (count != kManagerBlockCount) {
                archive.SetError(kFormatError);
            } else if (manager == nullptr) {
                archive.SetError(kNoManagerError);
            } else {
                manager->Load(archive);
            }
        }
    }
    m_lastLoadError.Merge(archive.GetError());
}
