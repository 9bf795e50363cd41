/*
 * Keeps one mesh's face-data channels as a vector of owned pointers: a lookup scans it by class
 * id, adding turns away a second channel of an id, and the destructor and cloning both drop the
 * old channels through RemoveAll.
 */
#include "platform/host/FaceData.h"

IFaceDataMgr::~IFaceDataMgr() {
    RemoveAll();
}

IFaceDataChannel* IFaceDataMgr::GetFaceDataChan(const Class_ID& id) const {
    for (IFaceDataChannel* channel : channels) {
        if (channel->DataChannelID() == id) {
            return channel;
        }
    }
    return nullptr;
}

BOOL IFaceDataMgr::AddFaceDataChan(IFaceDataChannel* channel) {
    if (channel == nullptr || GetFaceDataChan(channel->DataChannelID()) != nullptr) {
        return FALSE;
    }
    try {
        channels.push_back(channel);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

void IFaceDataMgr::RemoveAll() {
    // Taken out first, so that a channel's DeleteThis never sees itself still listed.
    std::vector<IFaceDataChannel*> gone;
    gone.swap(channels);
    for (IFaceDataChannel* channel : gone) {
        channel->DeleteThis();
    }
}

void IFaceDataMgr::CloneFrom(const IFaceDataMgr& other) {
    std::vector<IFaceDataChannel*> clones;
    clones.reserve(other.channels.size());
    for (IFaceDataChannel* channel : other.channels) {
        if (IFaceDataChannel* clone = channel->CloneChannel()) {
            clones.push_back(clone);
        }
    }
    // The old channels go only after the clones are made, so an allocation failure above leaves
    // this manager as it was.
    RemoveAll();
    channels.swap(clones);
}
