// Records the bundled example as a laser-preview stream:
//
//     vorpane_example_stream <folder>   reads <folder>/primitives.vpscene (and the glTF file it
//                                       imports), writes <folder>/primitives.lpv
//
// The plug-in's renderer renders every host frame of the example's animation range in this
// process, as `vorpane render` renders a frame (line extraction through the scene's camera, the
// conversion with the render set on the conversion worker), without a laser: the converted
// picture of each frame is encoded as a laser image (LLaserPreviewImage::EncodePicture, with the
// render set's scan rate, colour delay and soft blanking) and recorded on server 0, channel 0, at
// kImagesPerSecond, through the range and back. The channel's display record has the fog on.
// The sound track is a few bars of tones made and encoded here with libvorbisenc (mono, at a low
// quality, so that the file stays small). The stream recorder itself writes the file
// (LLaserPreviewStream::CreateFile, WriteImage, WriteAudioString, Close), which compresses the
// images and makes the file streamable as it closes; the stream's key is the default one (the
// registry is kept in memory here), so that every installation reads the file.
//
// The conversion's path optimiser works to a time budget: two runs may order the lines of a
// picture differently, and so make files that differ in their bytes.

#include "conversion/LCvtPars.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "conversion/engine/LConvertKicker.h"
#include "host/HostScene.h"
#include "host/SceneDescription.h"
#include "platform/host/Bitmap.h"
#include "platform/host/Interface.h"
#include "platform/host/Time.h"
#include "platform/win/RegistryBackend.h"
#include "plugin/InteractiveView.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRenderModifierClassDesc.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "system/archive/CError.h"
#include "system/base/StrHelpers.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// The images of the stream a second (a host frame each).
constexpr int64_t kImagesPerSecond = 20;
/// The sound track's sample rate and quality (libvorbisenc's VBR scale, -0.1 the lowest).
constexpr long kSoundRate = 22050;
constexpr float kSoundQuality = -0.1F;
/// The device the render is opened for: any name does, no laser is asked.
constexpr const char* kDeviceName = "Example";

// A host display that redraws nothing (the parameter manager asks it for redraws).
class NoDisplay final : public LInteractiveDisplayInterface {
public:
    void SetInteractiveDisplay(bool /*redraw*/, bool /*on*/, bool /*force*/) override {}
};

// The plug-in's globals a render needs, in the plug-in's order (PluginMain.cpp): the kicker and
// the parameter manager, the modifier's class, the parameter record's handlers; conversions are
// let through, as after the plug-in's start-up.
struct PluginParts {
    PluginParts() {
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        manager.SetDisplay(&display);
        manager.EnsureRegistered();
    }
    PluginParts(const PluginParts&) = delete;
    PluginParts& operator=(const PluginParts&) = delete;

    NoDisplay display;
    LConvertKicker kicker;
    LCvtParManager manager;
    ModifierClassGlobals modifierClass;
    LCvtPars reference;
    LCvtParsDependencyChecker checker;
    LCvtParHandlers handlers{reference, &checker};
};

/// The sound track: a short tune of plain tones with soft edges, `seconds` long, encoded as one
/// Ogg Vorbis stream; empty when the encoder refuses.
std::string EncodeTune(double seconds) {
    std::string out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kSoundRate, kSoundQuality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "vorPane max example");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state ogg;
    ogg_stream_init(&ogg, 1);
    const auto take = [&](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), page.header_len);
        out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers) {
        ogg_stream_packetin(&ogg, &header);
    }
    ogg_page page;
    while (ogg_stream_flush(&ogg, &page) != 0) {
        take(page);
    }

    // Encodes the blocks the samples so far make and writes the pages that are full.
    const auto encodeBlocks = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&ogg, &packet);
                while (ogg_stream_pageout(&ogg, &page) != 0) {
                    take(page);
                }
            }
        }
    };

    // A rising and falling line of notes (semitones above A3), each with a short fade in and
    // out so that nothing clicks.
    static const int kNotes[] = {0, 4, 7, 12, 7, 4};
    const auto total = static_cast<long>(seconds * kSoundRate);
    const long perNote = total / static_cast<long>(std::size(kNotes));
    const long fade = kSoundRate / 100;
    constexpr long kChunk = 1024;
    for (long at = 0; at < total; at += kChunk) {
        const long count = std::min(kChunk, total - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i) {
            const long sample = at + i;
            const long note = std::min<long>(sample / perNote, std::size(kNotes) - 1);
            const long within = sample - note * perNote;
            const double frequency = 220.0 * std::pow(2.0, kNotes[note] / 12.0);
            const double edge = std::min({1.0, static_cast<double>(within) / fade,
                                          static_cast<double>(perNote - within) / fade});
            buffer[0][i] = static_cast<float>(0.3 * std::max(edge, 0.0) *
                                              std::sin(2.0 * std::numbers::pi * frequency *
                                                       static_cast<double>(within) / kSoundRate));
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        encodeBlocks();
    }
    // The end of the track, then its last pages.
    vorbis_analysis_wrote(&dsp, 0);
    encodeBlocks();
    while (ogg_stream_flush(&ogg, &page) != 0) {
        take(page);
    }
    ogg_stream_clear(&ogg);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "vorpane_example_stream: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorpane_example_stream <folder>\n");
        return 2;
    }
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], failure);
    if (failure) {
        return Fail(std::string("cannot find '") + argv[1] + "': " + failure.message());
    }
    const std::string description = (folder / "primitives.vpscene").string();
    const std::string output = (folder / "primitives.lpv").string();
    // The registry in memory: the stream's default key, and nothing of the user's settings.
    static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
    PluginParts plugin;

    // The scene, its modifier made by the plug-in's class.
    Interface* core = GetCOREInterface();
    core->ResetScene();
    SetFrameRate(30);
    host::HostScene scene;
    core->SetRootNode(scene.Root());
    host::DescriptionOptions options;
    options.classes = [&plugin](const std::string& name) -> ClassDesc* {
        QXRenderModifierClassDesc& modifier = plugin.modifierClass.classDesc;
        return StrEqualNoCase(name.c_str(), modifier.InternalName())
                   ? static_cast<ClassDesc*>(&modifier)
                   : nullptr;
    };
    std::string error;
    if (!host::LoadSceneDescription(description, scene, options, error)) {
        return Fail(error);
    }
    INode* camera = scene.FindNode(scene.render.camera);
    if (camera == nullptr) {
        camera = scene.FirstCamera();
    }
    if (camera == nullptr) {
        return Fail(description + ": the example has no camera");
    }

    // A final render of single frames for the device, without a laser, on the program's kicker.
    LCvtPars device;
    device.o_zdv_addr_or_name = kDeviceName;
    plugin.manager.PublishRecord(device);
    LVorpaneRenderer renderer;
    renderer.SetConversion(&plugin.kicker, nullptr);
    renderer.SetDeviceConnectionCheck([](CError*) { return true; });
    core->SetRendTimeType(REND_TIMESINGLE);
    RendParams rp;
    rp.width = core->GetRendWidth();
    rp.height = core->GetRendHeight();
    const Interval range = core->GetAnimRange();
    rp.firstFrame = range.Start();
    ViewParams view;
    ViewFromCameraNode(camera, range.Start(), view, rp.width, rp.height);
    if (renderer.Open(scene.Root(), camera, &view, rp, nullptr) != 1) {
        return Fail("the renderer did not open the render");
    }
    // The kicker takes up the published record, then the render set, as a render converts.
    plugin.kicker.Register();
    plugin.kicker.GetJob().context.Assign(
        LCvtParManager().GetDefaultSet(LCvtParManager::kRenderSet), LCvtPars::AllGroups);
    plugin.kicker.GetJob().context.o_zdv_addr_or_name = kDeviceName;
    renderer.cvtPars = plugin.kicker.GetJob().context;
    BitmapInfo info;
    info.SetWidth(rp.width);
    info.SetHeight(rp.height);
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                      [](Bitmap* b) { b->DeleteThis(); });
    if (!bitmap) {
        return Fail("out of memory for the frame buffer");
    }

    // The host frames through the range and back; each converted picture an image.
    const int tpf = GetTicksPerFrame();
    std::vector<TimeValue> times;
    for (TimeValue t = range.Start(); t <= range.End(); t += tpf) {
        times.push_back(t);
    }
    for (size_t i = times.size() - 1; i-- > 0;) {
        times.push_back(times[i]);
    }
    const LCvtPars& pars = renderer.cvtPars;
    std::vector<std::unique_ptr<LLaserPreviewImage>> images;
    FrameRendParams frp;
    for (const TimeValue t : times) {
        ViewFromCameraNode(camera, t, view, rp.width, rp.height);
        if (renderer.Render(t, bitmap.get(), frp, nullptr, nullptr, &view) == 0) {
            renderer.Close(nullptr);
            return Fail("rendering frame " + std::to_string(t / tpf) + " failed");
        }
        const XRef<LPic>& picture = renderer.GetRenderResult().resultPictures[1];
        if (!picture) {
            renderer.Close(nullptr);
            return Fail("frame " + std::to_string(t / tpf) + " has no converted picture");
        }
        const int64_t time = LLaserPreviewStream::kTimeOrigin +
                             static_cast<int64_t>(images.size()) * 1'000'000 / kImagesPerSecond;
        auto image = std::make_unique<LLaserPreviewImage>();
        image->EncodePicture(*picture, time, static_cast<float>(pars.o_scp_freq * 1000.0),
                             pars.o_scp_color_delay, static_cast<float>(pars.o_scp_softblank_up),
                             static_cast<float>(pars.o_scp_softblank_down), 0, 0);
        images.push_back(std::move(image));
    }
    renderer.Close(nullptr);

    const double seconds = static_cast<double>(images.size()) / kImagesPerSecond;
    const std::string tune = EncodeTune(seconds);
    if (tune.empty()) {
        return Fail("libvorbisenc refused the sound track");
    }
    LLaserPreviewChannelPars channel;
    channel.SetDefaults(true);
    channel.gfx[0].fogForce = true;

    // Recorded beside the file, then renamed over it: an earlier file stays until this one is
    // whole.
    const std::string partial = output + ".partial";
    LLaserPreviewStream stream;
    bool recorded = stream.CreateFile(partial.c_str());
    if (recorded) {
        stream.SetTimeRange(LLaserPreviewStream::kTimeOrigin,
                            LLaserPreviewStream::kTimeOrigin +
                                static_cast<int64_t>(images.size()) * 1'000'000 / kImagesPerSecond);
        recorded = stream.SetChannelPars(0, 0, 0, channel);
        for (size_t i = 0; recorded && i < images.size(); ++i) {
            const int64_t time = LLaserPreviewStream::kTimeOrigin +
                                 static_cast<int64_t>(i) * 1'000'000 / kImagesPerSecond;
            recorded = stream.WriteImage(0, 0, time, images[i].get(), 0, 0);
        }
        recorded =
            recorded && stream.WriteAudioData(0, tune.data(), static_cast<int32_t>(tune.size()));
    }
    // Closing finishes the recording, compresses it and makes it streamable.
    recorded = stream.Close(!recorded) && recorded;
    if (!recorded) {
        CError streamError;
        stream.GetError(streamError);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return Fail("cannot record '" + output + "': " + streamError.ErrorText().CStr());
    }
    std::filesystem::rename(partial, output, failure);
    if (failure) {
        return Fail("cannot rename '" + partial + "' to '" + output + "': " + failure.message());
    }
    // The stream's progress lines end with a carriage return.
    std::fprintf(stderr,
                 "\nvorpane_example_stream: wrote '%s': %zu images, %.2f s, %zu bytes "
                 "of sound\n",
                 output.c_str(), images.size(), seconds, tune.size());
    return 0;
}
