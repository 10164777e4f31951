// The contact picker: vCard files of versions 2.1, 3.0 and 4.0 (folded lines, quoted-printable
// or plain values, several numbers, escapes), broken files refused with a message, and the
// channel's pick -> id -> contact round trip over a stand-in file dialog.
#include "plugins/contact_picker/contact_picker_plugin.h"
#include "tests/plugins/method_call_helper.h"
#include "tests/support/fake_file_dialog.h"
#include "tests/support/temp_folder.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using testing::startCall;
using testing::waitForReply;

TEST(VCardReaderTest, ReadsNameAndPhones) {
    struct Case {
        const char* name;
        QByteArray data;
        QString displayName;
        QStringList phones;
    };
    // These cases show that an indented continuation line is joined without its leading space and
    // a quoted-printable "=" at the end of a line joins the next line. A "tel:" prefix and an
    // "item1." group are removed, and an escaped comma is unescaped. Without FN, the name is built
    // from N as given name then family name. Only the first card is read, and a card without TEL
    // gives an empty list.
    const QList<Case> cases{
        {"3.0 with two numbers and CRLF",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Иванов;Сергей;;;\r\nFN:Сергей Иванов\r\n"
         "TEL;TYPE=CELL:+7 903 444-55-66\r\nTEL;TYPE=HOME:+7 495 000-00-00\r\nEND:VCARD\r\n",
         "Сергей Иванов", {"+7 903 444-55-66", "+7 495 000-00-00"}},
        {"4.0 with tel: URIs and a group prefix",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Мама\nitem1.TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+79161112233\nEND:VCARD\n",
         "Мама", {"+79161112233"}},
        {"folded name line",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Александр Константи\r\n нопольский\r\nTEL:112\r\nEND:VCARD\r\n",
         "Александр Константинопольский", {"112"}},
        {"2.1 quoted-printable with a soft break",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=\r\n=D1=82=D1=8F\r\n"
         "TEL;CELL:8-916-000-11-22\r\nEND:VCARD\r\n",
         "Петя", {"8-916-000-11-22"}},
        {"escapes, no FN: the structured name",
         "BEGIN:VCARD\nVERSION:3.0\nN:Сидоров;Иван\\, мл.;;;\nTEL:+7 1\nEND:VCARD\n", "Иван, мл. Сидоров", {"+7 1"}},
        {"only the first card of several, lower-case keywords and a BOM",
         "\xEF\xBB\xBF" "begin:vcard\nversion:3.0\nfn:Первый\ntel:1\nend:vcard\nBEGIN:VCARD\nFN:Второй\nTEL:2\nEND:VCARD\n",
         "Первый", {"1"}},
        {"a name without a phone", "BEGIN:VCARD\nFN:Без номера\nEND:VCARD", "Без номера", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VCardContact contact = VCardReader::readFirst(c.data);
        EXPECT_EQ(contact.displayName, c.displayName);
        EXPECT_EQ(contact.phones, c.phones);
    }
}

TEST(VCardReaderTest, RefusesWhatIsNoCard) {
    // Each input must throw VCardError: an empty file, plain text, a card without END, a card with
    // no name or number, one byte over kMaxBytes, and binary data.
    const QList<QByteArray> broken{
        "",
        "hello, this is a text file",
        "BEGIN:VCARD\nFN:Never ends\nTEL:1\n",
        "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n",
        QByteArray(VCardReader::kMaxBytes + 1, 'x'),
        "\x00\x01\x02 binary",
    };
    for (const QByteArray& data : broken) {
        try {
            VCardReader::readFirst(data);
            // Reaching this line means no exception was thrown, which counts as a failure.
            ADD_FAILURE() << "read " << data.left(40).toStdString();
        } catch (const VCardError& error) {
            // The reason reaches the user as it is.
            EXPECT_TRUE(error.message().contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))))
                << error.message().toStdString();
        }
    }
}

// A card of 1 MB whose lines are folded into pieces of a few bytes reads in one pass: the
// joining never goes back over the line it has built. The bound is generous (reading it line
// by line again and again took minutes in an optimized build); a linear read takes milliseconds.
TEST(VCardReaderTest, AMegabyteOfFoldedLinesReadsInOnePass) {
    const QByteArray head = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=\r\n=D1=82=D1=8F\r\n"
                            "NOTE:начало";
    const QByteArray tail = "\r\nTEL:+7 900 000-00-00\r\nEND:VCARD\r\n";
    QByteArray data = head;
    const QByteArray piece = "\r\n ab";
    // The open NOTE line is followed by five-byte folds ("\r\n ab"). Integer division keeps the
    // total at or below kMaxBytes: if 1000003 bytes were left, 200000 pieces would fill 1000000 of
    // them.
    const qsizetype pieces = (VCardReader::kMaxBytes - head.size() - tail.size()) / piece.size();
    data.reserve(VCardReader::kMaxBytes);
    for (qsizetype i = 0; i < pieces; ++i) {
        data += piece;
    }
    data += tail;
    ASSERT_LE(data.size(), VCardReader::kMaxBytes);
    ASSERT_GT(data.size(), VCardReader::kMaxBytes - 16);
    QElapsedTimer clock;
    clock.start();
    const VCardContact contact = VCardReader::readFirst(data);
    // The bound is 30000 ms.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(contact.displayName, "Петя");
    EXPECT_EQ(contact.phones, QStringList{"+7 900 000-00-00"});

    // A quoted-printable marker split by a fold is still found.
    const VCardContact split = VCardReader::readFirst(
        "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRI\r\n NTABLE:=D0=9F=D0=B5=\r\n=D1=82=D1=8F\r\nEND:VCARD\r\n");
    // "QUOTED-PRI" and "NTABLE" are joined across the fold before the encoding is looked up.
    EXPECT_EQ(split.displayName, "Петя");
}

class ContactPickerPluginTest : public ::testing::Test {
protected:
    // pick starts openPicker and waits until the fake dialog holds a pending callback. It then
    // takes the callback out with std::exchange, leaving pending empty for the next pick, and
    // answers it with the path, or with nullopt to cancel. Finally it waits for the reply.
    runtime::MethodResponse pick(const std::optional<QString>& path) {
        auto call = startCall(&messenger_, kChannel, "openPicker");
        EXPECT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
        std::exchange(log_.pending, {})(path);
        return waitForReply(call);
    }

    const QString kChannel = QString::fromLatin1(runtime::channels::kContactPicker);
    testing::TempFolder dir_;
    runtime::LocalMessenger messenger_;
    testing::FileDialogLog log_;
    // The second argument is nullptr, and the fake dialog records each request in log_.
    ContactPickerPlugin plugin_{&messenger_, nullptr, std::make_unique<testing::FakeFileDialog>(&log_)};
};

TEST_F(ContactPickerPluginTest, PickedFileGivesAnIdThatReadsBackTheContact) {
    EXPECT_EQ(testing::callMethod(&messenger_, kChannel, "requestPermission").value, QVariant(true));
    const QString path = dir_.write("мама.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Мама\nTEL:+7 916 111\nTEL:+7 495 2\nEND:VCARD\n");
    const runtime::MethodResponse picked = pick(path);
    ASSERT_TRUE(picked.isSuccess());
    // The dialog's first name filter must offer *.vcf files.
    EXPECT_TRUE(log_.requests.last().nameFilters.first().contains("*.vcf"));
    // The reply to a pick is an id, not the contact; getContact exchanges the id for the contact.
    const QString id = picked.value.toString();
    ASSERT_FALSE(id.isEmpty());

    const runtime::MethodResponse contact =
        testing::callMethod(&messenger_, kChannel, "getContact", QVariantMap{{"id", id}});
    const QVariantMap map = contact.value.toMap();
    EXPECT_EQ(map.value("displayName").toString(), "Мама");
    EXPECT_EQ(map.value("phones").toStringList(), QStringList({"+7 916 111", "+7 495 2"}));
    // An id that was never issued gives no value rather than an error.
    EXPECT_FALSE(testing::callMethod(&messenger_, kChannel, "getContact", QVariantMap{{"id", "unknown"}}).value.isValid());
}

TEST_F(ContactPickerPluginTest, CancelAnswersNullAndBrokenFilesAnError) {
    // Cancelling the dialog answers null.
    EXPECT_TRUE(pick(std::nullopt).value.isNull());
    const runtime::MethodResponse broken = pick(dir_.write("notes.vcf", "just some notes"));
    EXPECT_EQ(broken.code, runtime::codes::kBadVCard);
    EXPECT_EQ(broken.message, "В файле нет ни одной полной карточки контакта");
    // A path that does not exist is reported with the same kBadVCard code, but with its own
    // message.
    const runtime::MethodResponse missing = pick(dir_.filePath("gone.vcf"));
    EXPECT_EQ(missing.code, runtime::codes::kBadVCard);
    EXPECT_EQ(missing.message, "Не удалось открыть файл контакта");
    const runtime::MethodResponse large = pick(dir_.write("large.vcf", QByteArray(VCardReader::kMaxBytes + 1, 'x')));
    EXPECT_EQ(large.message, "Файл контакта больше 1 МБ");
}

// The chosen file is read off the UI thread: the dialog's answer returns at once and the reply
// comes on a later turn of the event loop.
TEST_F(ContactPickerPluginTest, TheChosenFileIsReadOffTheUiThread) {
    const QString path = dir_.write("a.vcf", "BEGIN:VCARD\nFN:Мама\nTEL:1\nEND:VCARD\n");
    auto call = startCall(&messenger_, kChannel, "openPicker");
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    std::exchange(log_.pending, {})(path);
    // Right after the dialog's callback returns, no reply has been delivered yet: the file is read
    // later.
    EXPECT_EQ(call->replies, 0);
    const runtime::MethodResponse picked = waitForReply(call);
    ASSERT_TRUE(picked.isSuccess());
    EXPECT_EQ(testing::callMethod(&messenger_, kChannel, "getContact", QVariantMap{{"id", picked.value}})
                  .value.toMap()
                  .value("displayName"),
              "Мама");
}

TEST_F(ContactPickerPluginTest, OnePickerAtATime) {
    auto first = startCall(&messenger_, kChannel, "openPicker");
    ASSERT_TRUE(testing::spinUntil([&] { return bool(log_.pending); }));
    const runtime::MethodResponse second = testing::callMethod(&messenger_, kChannel, "openPicker");
    // A second openPicker while the first dialog is open answers kAlreadyActive.
    EXPECT_EQ(second.code, runtime::codes::kAlreadyActive);
    // The first dialog is cancelled and its reply awaited, so the call is finished before the test
    // ends.
    std::exchange(log_.pending, {})(std::nullopt);
    waitForReply(first);
}

}  // namespace
}  // namespace korvanta::plugins
