// Which reader a file name picks: the suffix alone, case as written.
#include "volume/readers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only an all-lowercase or all-uppercase ".kvx" or ".vox" at the very end of the name picks those
// readers, even with nothing before the dot. Mixed case, extra trailing characters, a matching
// directory name and an empty name all fall back to dat.
TEST(Readers, TheSuffixAsWrittenPicksTheReader)
{
    struct Case {
        const char* name;
        const char* reader;
    };
    const Case cases[] = {
        {"model.kvx", "kvx"}, {"model.KVX", "kvx"},     {".kvx", "kvx"},       {"model.vox", "vox"},
        {"MODEL.VOX", "vox"}, {".vox", "vox"},          {"model.Kvx", "dat"},  {"model.vOX", "dat"},
        {"kvx", "dat"},       {"model.kvx.dat", "dat"}, {"model.vox~", "dat"}, {"head.dat", "dat"},
        {"", "dat"},          {"dir.kvx/head", "dat"},  {"model.kvxx", "dat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(volume_reader_for(c.name).name), c.reader) << '"' << c.name << '"';
}

// Each format enum value maps to the reader with the matching name, and the registry holds exactly
// three readers.
TEST(Readers, EachFormatIsFoundByItsOwnEntry)
{
    EXPECT_EQ(std::string(volume_reader(VolumeFormat::dat).name), "dat");
    EXPECT_EQ(std::string(volume_reader(VolumeFormat::kvx).name), "kvx");
    EXPECT_EQ(std::string(volume_reader(VolumeFormat::vox).name), "vox");
    ASSERT_EQ(volume_readers().size(), 3u);
    // Only the voxel-model readers announce themselves.
    EXPECT_EQ(volume_reader(VolumeFormat::dat).announcement, nullptr);
    EXPECT_STREQ(volume_reader(VolumeFormat::kvx).announcement, "it's a *.KVX");
    EXPECT_STREQ(volume_reader(VolumeFormat::vox).announcement, "it's a *.VOX");
}

}  // namespace
