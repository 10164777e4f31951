/*
 * Checks and shrinks a picture chosen for the avatar. pickImage asks the file selector for a path,
 * reads the file with a size cap and hands the bytes to prepare. prepare rejects oversize or
 * undecodable data, returns the bytes untouched when the picture fits the options' box, and
 * otherwise re-encodes a scaled copy. Each refusal is an AvatarFileRejected carrying translated
 * text.
 */
#include "features/profile/data/avatar_image_picker.h"

#include "core/channels/file_selector.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace korvanta {

namespace {

// Translates the key and throws; being noreturn, its callers need no return after it.
[[noreturn]] void refuse(const char* key) {
    throw AvatarFileRejected(platform::i18n::tr(QString::fromLatin1(key)));
}

// The file dialog limited to pictures.
OpenFileOptions imageDialog() {
    OpenFileOptions dialog;
    dialog.acceptedTypeGroups = {FileTypeGroup{platform::i18n::tr(QStringLiteral("profile.avatar_file_type")),
                                               {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")}}};
    return dialog;
}

}  // namespace

QByteArray AvatarImagePicker::prepare(const QString& path, const QByteArray& contents, const ImagePickOptions& options) {
    if (contents.size() > kMaxFileBytes) {
        refuse("profile.avatar_too_large");
    }
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The header's dimensions are checked before decoding: 8000 x 8000 = 64,000,000 pixels is
    // refused. When the reader reports no size, this check is skipped and decoding decides.
    if (!reader.canRead() || (size.isValid() && qint64(size.width()) * size.height() > 60'000'000)) {
        refuse("profile.avatar_not_image");
    }
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) {
        refuse("profile.avatar_not_image");
    }
    // A fitting picture is uploaded as the original bytes, with no re-encoding and no quality
    // loss.
    if (image.width() <= options.maxWidth && image.height() <= options.maxHeight) {
        return contents;
    }
    // Fits inside the box keeping proportions: 4000 x 3000 into 1024 x 1024 gives 1024 x 768.
    const QImage scaled = image.scaled(options.maxWidth, options.maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Written in the format the file's name promises, so the stored name stays true.
    QByteArray target = QFileInfo(path).suffix().toLower().toLatin1();
    if (target == "jpeg") {
        target = "jpg";
    }
    // A suffix Qt cannot write, or no suffix at all, falls back to the format the reader detected.
    if (!QImageWriter::supportedImageFormats().contains(target)) {
        target = format;
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, target);
    writer.setQuality(options.quality);
    if (!writer.write(scaled)) {
        refuse("profile.avatar_not_image");
    }
    return out;
}

Task<std::optional<PickedImage>> AvatarImagePicker::pickImage(ImagePickOptions options) {
    FileSelector selector;
    const std::optional<QString> path = co_await selector.openFile(imageDialog());
    if (!path) {
        co_return std::nullopt;
    }
    QFile file(*path);
    // Checked before opening, so an oversize file is refused without being read.
    if (file.size() > kMaxFileBytes) {
        refuse("profile.avatar_too_large");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(file.errorString());
    }
    // One byte past the limit is read, so a file that grew after the size check still fails
    // prepare's size check.
    const QByteArray contents = file.read(kMaxFileBytes + 1);
    co_return PickedImage{*path, prepare(*path, contents, options)};
}

const Provider<std::shared_ptr<AvatarImagePicker>> avatarImagePickerProvider(
    [](Ref&) { return std::make_shared<AvatarImagePicker>(); });

}  // namespace korvanta
