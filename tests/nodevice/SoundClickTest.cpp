// A click on a sound in the content display plays it: with no device, the
// user is told so.
#include <gtest/gtest.h>

#include "Catalog.h"
#include "EBDisplay.h"
#include "SoundPlayer.h"
#include "Sounds.h"
#include "TestSupport.h"

namespace {

// A fixed 400 by 200 client size gives the layout known bounds without a real window.
class Window : public eb::DisplayWindow {
public:
    QSize ClientSize() const override { return {400, 200}; }
};

TEST(NoSoundDevice, ClickOnASoundTellsTheUser) {
    ebtest::TempDir dir;
    ebmake::SoundFile sound;
    const uint32_t start = sound.AddPcm(ebmake::MakeWaveFile(1, 11025, 8, std::vector<uint8_t>(800, 0x80)));
    // The pcm tag's range runs from the clip's start offset to 844 bytes past it.
    const std::string range = std::to_string(start) + " " + std::to_string(start + 844);
    // The text wraps 鳴る in a pcm tag, which becomes the entry's only hot region.
    const ebmake::TextArea area = ebmake::LayOutTextArea({{"oto", "音", "{pcm 1 18 " + range + "}鳴る{/pcm}"}}, 2);
    ebmake::WriteSoundBook(dir.path(), area, sound);

    eb::RecordingNotifier notifier;
    eb::BookContext context(notifier);
    ASSERT_EQ(eb::ScanBooks(context, dir.path()), eb::Status::Ok);
    eb::EBDisplay display(context);
    Window window;
    display.SetWindow(&window);
    ASSERT_EQ(display.book().SelectSubbook(0), eb::Status::Ok);
    display.book().SetOutputOptions(eb::kOutputAll);
    // A negative result from Seek means failure.
    ASSERT_GE(display.book().file().Seek(static_cast<int32_t>(area.Position("oto"))), 0);
    eb::DisplayList entry;
    ASSERT_EQ(display.book().DecodeText(eb::kDecodeDisplay, entry), eb::Status::Ok);
    ASSERT_EQ(display.LayoutEntry(std::move(entry)), eb::Status::Ok);
    ASSERT_EQ(display.Draw(0, 0), eb::Status::Ok);
    ASSERT_EQ(display.regions().size(), 1u);
    const eb::HotRegion& region = display.regions()[0];
    // A region's kind holds the link kind shifted left by four bits.
    EXPECT_EQ(region.kind, eb::kLinkPcmSound << 4);

    // Releasing the button one pixel inside the region plays its clip. With no device, the player
    // notifies instead.
    display.Mouse(eb::MouseAction::ButtonUp, {region.left + 1, region.top + 1});
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].caption, "ｴﾗｰ");
    EXPECT_EQ(notifier.notices[0].text, eb::kNoSoundDeviceText);
    EXPECT_EQ(notifier.notices[0].icon, eb::NoticeIcon::Error);
}

}  // namespace
