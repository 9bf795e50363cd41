// Fuzz target: the reader of the record a render leaves in a folder of pictures
// (ParseReplaceSetRecord), as text and as the file a folder holds (ReplaceSetOwnJudge::Read). A
// record that was read names only pictures of its form, each once; written again with its form,
// it reads back to the same pictures.
//
// Input: one byte of settings (bit 0: any scene's record, as the sweep of an ended writer's
// folder reads it; bit 1: the controller's catalogue's form, else the frames'; bit 2: through the
// record's file), then the record's text.

#include "platform/win/ReplaceSet.h"
#include "platform/win/TakenFolder.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const ReplaceSetRecordScene scene =
        (data[0] & 1) != 0 ? ReplaceSetRecordScene::Any : ReplaceSetRecordScene::Own;
    const ReplaceSetOwnEntries own = (data[0] & 2) != 0
                                         ? ReplaceSetOwnEntries("SHOW", ".PIC", "show", 14)
                                         : ReplaceSetOwnEntries("show", ".png");
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 4) != 0) {
        const std::string& path = fuzz::WriteInputFile(data + 1, size - 1, kReplaceSetRecordName);
        const std::string folder = path.substr(0, path.rfind('/'));
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fuzz::Check(dir >= 0);
        ReplaceSetOwnJudge judge;
        const int error = judge.Read(dir, own, scene);
        ::close(dir);
        fuzz::Check(judge.Recorded());
        fuzz::Check((error == 0) == judge.Refusal().empty());
        // A record refused, or another scene's, takes nothing but what it is.
        if (error != 0 || !judge.OtherScene().empty()) {
            fuzz::Check(!judge.Takes(own.PictureName(0)));
        }
        return 0;
    }
    std::string recorded;
    ReplaceSetOwnEntries form;
    ReplaceSetPictures pictures;
    if (!ParseReplaceSetRecord(text, own, scene, recorded, form, pictures).empty()) {
        return 0;
    }
    fuzz::Check(!recorded.empty() && !form.extension.empty());
    fuzz::Check(std::adjacent_find(pictures.names.begin(), pictures.names.end()) ==
                pictures.names.end());
    int64_t number = 0;
    for (const std::string& name : pictures.names) {
        fuzz::Check(IsPlainFileName(name) && form.NumberOf(name, number) &&
                    form.PictureName(number) == name);
    }
    for (const ReplaceSetPictures::Run& run : pictures.runs) {
        fuzz::Check(run.count >= 1 && run.step >= 1);
    }
    // Written again in its own form, it reads back whole.
    static TempFolder folder;
    TakenFolder held;
    fuzz::Check(held.Open(folder.Path().string()) == 0);
    const ReplaceSetOwnEntries again(form.stem, form.extension, recorded, form.nameLength);
    fuzz::Check(WriteReplaceSetRecord(held, again, pictures) == 0);
    ReplaceSetOwnJudge judge;
    fuzz::Check(judge.Read(held.Descriptor(), again) == 0);
    fuzz::Check(judge.Count() == pictures.Count());
    for (const std::string& name : pictures.names) {
        fuzz::Check(judge.Takes(name));
    }
    return 0;
}
