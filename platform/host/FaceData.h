#pragma once

// Face-data channels: per-face data that a plug-in attaches to a mesh. The mesh keeps every
// channel in step with its faces by telling it of each change of its faces; the channel answers
// each event with whether it kept up.
//
// Ownership: a mesh's face-data manager owns the channels added to it and deletes them (through
// DeleteThis) with the mesh. A copy of a mesh holds clones of its channels (CloneChannel).

#include "platform/host/BitArray.h"
#include "platform/host/ClassId.h"

#pragma GCC visibility push(default)

/// A channel of per-face data. The host calls the face events after it has changed the faces.
class IFaceDataChannel {
public:
    /// The channel's id; a mesh holds at most one channel of each id.
    virtual Class_ID DataChannelID() const = 0;
    /// The number of faces the channel describes.
    virtual ULONG Count() const = 0;
    /// Deletes the channel.
    virtual void DeleteThis() = 0;

    /// num faces were appended at index `at`.
    virtual BOOL FacesCreated(ULONG at, ULONG num) = 0;
    /// The faces flagged in `set` were copied, in ascending order, behind the last face.
    virtual BOOL FacesClonedAndAppended(BitArray& set) = 0;
    /// num faces from index `from` were removed; later faces moved down.
    virtual BOOL FacesDeleted(ULONG from, ULONG num) = 0;
    /// The faces flagged in `set` were removed; the others kept their order.
    virtual BOOL FacesDeleted(BitArray& set) = 0;
    /// Every face was removed.
    virtual void AllFacesDeleted() = 0;
    /// Face `from` was copied over face `to`.
    virtual BOOL FaceCopied(ULONG from, ULONG to) = 0;
    /// Face `target` was made by blending `numSources` faces with the given coefficients.
    virtual BOOL FaceInterpolated(ULONG numSources, ULONG* sourceFaces, float* coefficients,
                                  ULONG target) = 0;

    /// A new empty channel of the same kind; null when memory runs out.
    virtual IFaceDataChannel* CreateChannel() = 0;
    /// A new channel with a copy of this one's data; null when memory runs out.
    virtual IFaceDataChannel* CloneChannel() = 0;
    /// Appends the other channel's faces behind this one's (the host attaches a mesh).
    virtual BOOL AppendChannel(const IFaceDataChannel* fromChannel) = 0;

protected:
    virtual ~IFaceDataChannel() = default;
};

/// The face-data channels of one mesh, reached through Mesh::GetInterface with
/// FACEDATAMGR_INTERFACE.
class IFaceDataMgr : public BaseInterface {
public:
    IFaceDataMgr() = default;
    IFaceDataMgr(const IFaceDataMgr&) = delete;
    IFaceDataMgr& operator=(const IFaceDataMgr&) = delete;
    ~IFaceDataMgr() override;

    Interface_ID GetID() override { return FACEDATAMGR_INTERFACE; }

    /// The channel of that id, or null.
    IFaceDataChannel* GetFaceDataChan(const Class_ID& id) const;
    /// Adds a channel and takes it over. FALSE (the caller keeps it) when it is null or the
    /// mesh already holds a channel of its id.
    BOOL AddFaceDataChan(IFaceDataChannel* channel);

private:
    friend class Mesh;

    /// Deletes every channel.
    void RemoveAll();
    /// Replaces this manager's channels by clones of the other's (a channel whose clone fails
    /// is left out).
    void CloneFrom(const IFaceDataMgr& other);

    std::vector<IFaceDataChannel*> channels;
};

#pragma GCC visibility pop
