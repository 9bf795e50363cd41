// Makes the seed corpora of the fuzz targets with the system's own writers (and, for the image
// formats, with libpng and libjpeg, for the sound tracks with libvorbisenc), so each target starts
// from valid inputs:
//
//     fuzz_seeds <folder>     writes <folder>/<target>/<n> for every target
//
// Each seed carries the settings bytes its target reads in front of the data.

#include "tests/fuzz/SeedCorpus.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path top(argv[1]);
    fuzz_seeds::ArchiveSeeds(top);
    fuzz_seeds::CvtParsSeeds(top);
    fuzz_seeds::HuffTableSeeds(top);
    fuzz_seeds::PreviewParsSeeds(top);
    fuzz_seeds::PreviewSettingsSeeds(top);
    fuzz_seeds::FogCacheSeeds(top);
    fuzz_seeds::BmpSeeds(top);
    fuzz_seeds::ImageSeeds(top);
    fuzz_seeds::TextSeeds(top);
    fuzz_seeds::StreamSeeds(top);
    fuzz_seeds::LaserImageSeeds(top);
    fuzz_seeds::CvtParManagerSeeds(top);
    fuzz_seeds::SceneSeeds(top);
    fuzz_seeds::ImageCodecSeeds(top);
    fuzz_seeds::LpvStreamSeeds(top);
    fuzz_seeds::RendererSeeds(top);
    fuzz_seeds::FaceParamSeeds(top);
    fuzz_seeds::OggReaderSeeds(top);
    fuzz_seeds::ZdvDatagramSeeds(top);
    fuzz_seeds::ExtractionSeeds(top);
    fuzz_seeds::ImportSeeds(top);
    return 0;
}
