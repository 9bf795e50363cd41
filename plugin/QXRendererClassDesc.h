#pragma once

// The renderer's class descriptor: how the host learns of the renderer class and makes
// renderers, and where the conversion parameter sets travel with the scene. The sets are the
// parameter manager's (GetCvtParManager), saved as the descriptor's own data, one chunk:
//
//     chunk 1   an archive (big-endian, LArchiveBase.h):
//               version pair (0, 0)
//               count 1, then the manager's scene block (LCvtParManager::Save)
//               count 0: the end
//
// Load reads blocks while the counts say 1 and stops at 0; any other count is a damaged block
// ("QXRendererClassDesc::Load: File format error!"). A chunk 1 is outside data: Load allocates
// at most what the chunk holds (the host's ILoad refuses a chunk longer than the file), skips a
// chunk it cannot read whole, and never fails the host's load: a damaged block leaves the sets
// as the manager's Load left them (untouched, since the manager keeps nothing of a block it
// cannot read to its end).
//
// The plug-in holds one descriptor, a global of its start-up order. Used on the host's
// user-interface thread only.

#include "platform/host/ClassDesc.h"
#include "system/archive/CError.h"

class QXRendererClassDesc : public ClassDesc {
public:
    /// The chunk of the parameter sets.
    static constexpr USHORT kParameterSetsChunk = 1;
    /// The block's version pair.
    static constexpr int32_t kBlockVersion = 0;
    /// The counts that announce a manager block and end the block.
    static constexpr int32_t kManagerBlockCount = 1;
    static constexpr int32_t kEndCount = 0;
    /// The first capacity of the archive Save writes into.
    static constexpr int32_t kSaveCapacity = 65536;
    /// The error of a count other than 0 or 1.
    static constexpr const char* kFormatError = "QXRendererClassDesc::Load: File format error!";

    /// TRUE.
    int IsPublic() override { return TRUE; }
    /// A new LVorpaneRenderer on the host's heap, as its Animatable; null when memory runs out.
    void* Create(BOOL loading = FALSE) override;
    /// String resource 2, "vorPane max Renderer" (null when it cannot be loaded).
    const char* ClassName() override;
    /// 0xF00, the host's renderer super class.
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
    /// (0x03cc356e, 0x7bfa416a).
    Class_ID ClassID() override;
    /// The empty text.
    const char* Category() override { return ""; }
    /// Nothing.
    void ResetClassParams(BOOL) override {}
    /// 1: the plug-in's action table.
    int NumActionTables() override { return 1; }
    /// A new action table of the plug-in's commands (CreateActionTable, which also registers
    /// the shell's notification procedures and exit hook); the host owns it. Null without the
    /// plug-in's commands object or when memory runs out.
    ActionTable* GetActionTable(int) override;
    /// Whether the installed parameter manager has anything to save (LCvtParManager::
    /// NeedsToSave); FALSE without one.
    BOOL NeedsToSave() override;
    /// Writes the parameter sets as chunk 1 (see the file comment). IO_ERROR when the block
    /// comes out empty or with an error, or the host takes fewer bytes than the block has.
    IOResult Save(ISave* isave) override;
    /// Reads every chunk 1 (see the file comment) with conversions deferred for the whole load
    /// (ConversionDeferGuard: the redraw the sets ask for runs once, at the end). IO_OK always.
    IOResult Load(ILoad* iload) override;
    /// "vorPaneMaxRenderer".
    const char* InternalName() override { return "vorPaneMaxRenderer"; }

    /// The first error the blocks of the last Load recorded; empty when they read cleanly or
    /// there were none.
    [[nodiscard]] const CError& GetLastLoadError() const noexcept { return m_lastLoadError; }

private:
    // Reads one block of `length` bytes from the open chunk; its error joins m_lastLoadError.
    void LoadBlock(ILoad& iload, ULONG length);

    CError m_lastLoadError;
};
