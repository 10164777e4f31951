// The contact-picker and share-sheet clients over fake plug-in handlers, and the road platform's
// answers built on them: a picked contact read back, a cancel, a broken file's error, and the
// share sheet that Linux lacks answered as "not shared" so the window's own sheet runs.
#include "core/channels/contact_picker.h"
#include "core/channels/share_sheet.h"
#include "features/road/presentation/services/road_platform.h"
#include "tests/app/core/channels/fake_handlers.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using testing::FakeChannel;

// The fake handler answers by method name: openPicker picks "id-1", getContact knows only that id,
// and any other method, such as requestPermission, answers true.
TEST(RoadChannelsTest, ContactPickerClient) {
    runtime::LocalMessenger messenger;
    FakeChannel channel(&messenger, ContactPicker::kChannelName);
    const ContactPicker picker(&messenger);
    channel.answer = [](const runtime::MethodCall& call, const runtime::MethodResult& result) {
        if (call.method == QLatin1String("openPicker")) {
            result.success(QStringLiteral("id-1"));
        } else if (call.method == QLatin1String("getContact")) {
            if (call.arguments.toMap().value("id") == QLatin1String("id-1")) {
                result.success(QVariantMap{{"id", "id-1"}, {"displayName", "Мама"}, {"phones", QStringList{"+7 916", "+7 495"}}});
            } else {
                // An unknown id is answered with an empty value, which the client turns into an
                // empty optional rather than an error.
                result.success(QVariant());
            }
        } else {
            result.success(true);
        }
    };
    EXPECT_TRUE(waitFor(picker.requestPermission()));
    EXPECT_EQ(waitFor(picker.openPicker()), QString("id-1"));
    const std::optional<PickedContact> contact = waitFor(picker.getContact("id-1"));
    ASSERT_TRUE(contact.has_value());
    EXPECT_EQ(contact->displayName, "Мама");
    EXPECT_EQ(contact->phones, QStringList({"+7 916", "+7 495"}));
    EXPECT_FALSE(waitFor(picker.getContact("other")).has_value());

    channel.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        // A handler error keeps its code all the way through the client, so the picker's own
        // bad-card code can be read back from the failed call.
        result.error(ContactPicker::kBadVCardCode, "The file holds no complete contact card");
    };
    EXPECT_EQ(testing::failureCode(picker.openPicker()), ContactPicker::kBadVCardCode);
    // A successful answer with no value reads as a cancel: openPicker then yields an empty
    // optional instead of failing.
    channel.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) { result.success(QVariant()); };
    EXPECT_FALSE(waitFor(picker.openPicker()).has_value()) << "cancelled";
}

// The client sends the text and the subject as named entries of one argument map, and it passes an
// "unavailable" error from the plug-in through unchanged.
TEST(RoadChannelsTest, ShareSheetClientAndItsDesktopAnswer) {
    runtime::LocalMessenger messenger;
    FakeChannel channel(&messenger, ShareSheet::kChannelName);
    const ShareSheet sheet(&messenger);
    channel.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) { result.success(QVariant()); };
    waitFor(sheet.share("текст", "тема"));
    ASSERT_EQ(channel.calls.size(), 1);
    EXPECT_EQ(channel.calls[0].arguments.toMap().value("text").toString(), "текст");
    EXPECT_EQ(channel.calls[0].arguments.toMap().value("subject").toString(), "тема");
    channel.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("unavailable", "Share is not available on this platform");
    };
    EXPECT_EQ(testing::failureCode(sheet.share("a", "b")), "unavailable");
}

TEST(RoadChannelsTest, ThePlatformAnswersFalseInsteadOfFailing) {
    // No runtime messenger at all: nothing answers, nothing throws.
    RoadPlatform platform;
    // Each of the four calls resolves to false instead of an error, so the caller can fall back to
    // the window's own sheet and controls.
    EXPECT_FALSE(waitFor(platform.share("a", "b")));
    EXPECT_FALSE(waitFor(platform.canOpen("sms:+7916?body=x")));
    EXPECT_FALSE(waitFor(platform.open("tel:112")));
    EXPECT_FALSE(waitFor(platform.requestContactsAccess()));
}

}  // namespace
}  // namespace korvanta
