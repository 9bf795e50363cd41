/*
 * Keeps one face count and an array of parameter layers in step with a mesh whose faces come and
 * go. An event that changes the number of faces first updates the count by its own rule, then goes
 * through ForPerFaceLayers to the layers that hold records; whole-object layers need no change.
 * Missing layers are made in key order by GetLayer, on which Init and Append rely, while CopyFrom
 * sizes the array itself. The default stores are built once and handed out by reference, so their
 * holders share the same contents.
 */
#include "faces/LFaceParamStore.h"

#include <algorithm>
#include <mutex>

namespace {

/// The reserve of the layer array: its first block holds every layer, so growing it never
/// copies a layer (and its records).
constexpr int32_t kLayerReserve = LFaceLaserParams::kLayerCount;

std::once_flag defaultStoresMade;
XRef<LFaceParamStore> defaultStores[2];

} // namespace

XRef<LFaceParamStore> LFaceParamStore::New() {
    XRef<LFaceParamStore> store;
    store.New();
    return store;
}

bool LFaceParamStore::Init(int32_t defaultSet) {
    faceCount = 0;
    // With the array emptied first, GetLayer(0) takes its creating path, which resets the slot and
    // gives it key 0.
    static_cast<void>(layers.SetSize(0));
    LFaceParamLayer* layer = GetLayer(0);
    return layer != nullptr && layer->Init(1, defaultSet);
}

LFaceParamLayer* LFaceParamStore::GetLayer(int32_t key) {
    if (key < 0 || key >= LFaceLaserParams::kLayerCount) {
        return nullptr;
    }
    const int32_t old = layers.GetCount();
    if (key >= old) {
        if (!layers.SetSizeAndReserve(key + 1, kLayerReserve)) {
            return nullptr;
        }
        for (int32_t i = old; i <= key; ++i) {
            // A slot left by an earlier, larger array may still hold a layer.
            layers[i] = LFaceParamLayer();
            layers[i].SetKey(i);
        }
    }
    return &layers[key];
}

template <class Event>
bool LFaceParamStore::ForPerFaceLayers(Event event) {
    // A failure only clears the result and does not end the loop, so one layer that cannot follow
    // does not stop the others from doing so.
    bool kept = true;
    for (LFaceParamLayer& layer : layers) {
        if (layer.IsPerFace() && !event(layer)) {
            kept = false;
        }
    }
    return kept;
}

bool LFaceParamStore::FacesCreated(ULONG at, ULONG num) {
    // The sum is formed in 64 bits, so a large at + num cannot wrap to a small value and pass the
    // check.
    const uint64_t end = uint64_t{at} + num;
    if (end > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    faceCount = std::max(faceCount, static_cast<int32_t>(end));
    return ForPerFaceLayers([&](LFaceParamLayer& layer) { return layer.FacesCreated(at, num); });
}

bool LFaceParamStore::FacesClonedAndAppended(const BitArray& set) {
    // With 10 faces and a set of 12 bits, 3 of them on, the count becomes 12 + 3 = 15. The check
    // below subtracts from INT32_MAX so that it cannot overflow itself.
    const int32_t grown = std::max(faceCount, set.GetSize());
    const int32_t added = set.NumberSet();
    if (added > INT32_MAX - grown) {
        return false;
    }
    faceCount = grown + added;
    return ForPerFaceLayers(
        [&](LFaceParamLayer& layer) { return layer.FacesClonedAndAppended(set); });
}

bool LFaceParamStore::FacesDeleted(const BitArray& set) {
    faceCount = std::max(faceCount, set.GetSize()) - set.NumberSet();
    return ForPerFaceLayers([&](LFaceParamLayer& layer) { return layer.FacesDeleted(set); });
}

bool LFaceParamStore::FacesDeleted(ULONG from, ULONG num) {
    const auto count = static_cast<uint64_t>(faceCount);
    if (from < count) {
        // With 8 faces, from 6 and num 10 give 6, while from 2 and num 3 give 5. The cast of num
        // is reached only when from + num is below the count, so it fits.
        faceCount = uint64_t{from} + num >= count ? static_cast<int32_t>(from)
                                                  : faceCount - static_cast<int32_t>(num);
    }
    return ForPerFaceLayers([&](LFaceParamLayer& layer) { return layer.FacesDeleted(from, num); });
}

void LFaceParamStore::AllFacesDeleted() noexcept {
    faceCount = 0;
    for (LFaceParamLayer& layer : layers) {
        if (layer.IsPerFace()) {
            layer.AllFacesDeleted();
        }
    }
}

bool LFaceParamStore::FaceCopied(ULONG from, ULONG to) {
    return ForPerFaceLayers([&](LFaceParamLayer& layer) { return layer.FaceCopied(from, to); });
}

bool LFaceParamStore::FaceInterpolated(ULONG numSources, const ULONG* sourceFaces,
                                       const float* coefficients, ULONG target) {
    return ForPerFaceLayers([&](LFaceParamLayer& layer) {
        return layer.FaceInterpolated(numSources, sourceFaces, coefficients, target);
    });
}

bool LFaceParamStore::Append(const LFaceParamStore& other) {
    if (&other == this) {
        // The loop below would otherwise read the same layers it is extending, so a store appended
        // to itself goes through a copy.
        LFaceParamStore copy;
        return copy.CopyFrom(other) && Append(copy);
    }
    const int32_t base = faceCount;
    const int32_t added = other.faceCount;
    if (added > INT32_MAX - base) {
        return false;
    }
    faceCount = base + added;
    if (added == 0) {
        return true;
    }
    const int32_t theirs = other.layers.GetCount();
    // Asking for the other's last layer makes the lower ones too, so layers[i] exists for each i
    // in the loop below.
    if (theirs > 0 && GetLayer(theirs - 1) == nullptr) {
        return false;
    }
    bool kept = true;
    for (int32_t i = 0; i < theirs; ++i) {
        if (!layers[i].Append(base, other.layers[i], added)) {
            kept = false;
        }
    }
    // Our per-face layers that the other store lacks (all of them when it has no layers) give
    // the new faces their set 0.
    for (int32_t i = theirs; i < layers.GetCount(); ++i) {
        if (layers[i].IsPerFace() && !layers[i].SetFaceCount(faceCount)) {
            kept = false;
        }
    }
    return kept;
}

bool LFaceParamStore::CopyFrom(const LFaceParamStore& other) {
    if (&other == this) {
        return true;
    }
    faceCount = other.faceCount;
    const int32_t count = other.layers.GetCount();
    bool copied = layers.SetSizeAndReserve(count, kLayerReserve);
    for (int32_t i = 0; copied && i < count; ++i) {
        copied = layers[i].CopyFrom(other.layers[i]);
    }
    // Some layers may already be filled when a later one fails, so the count and the layers are
    // cleared together.
    if (!copied) {
        faceCount = 0;
        static_cast<void>(layers.SetSize(0));
    }
    return copied;
}

XRef<LFaceParamStore> GetDefaultFaceParamStore(int32_t index) {
    std::call_once(defaultStoresMade, [] {
        for (int32_t i = 0; i < 2; ++i) {
            XRef<LFaceParamStore> store = LFaceParamStore::New();
            // A store that could not be made leaves its slot null for good: the lambda still
            // returns normally, so call_once does not run it again.
            if (store && store->Init(i)) {
                defaultStores[i].MoveFrom(store);
            }
        }
    });
    return defaultStores[index == 1 ? 1 : 0];
}
