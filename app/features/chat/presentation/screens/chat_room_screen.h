// ChatRoomScreen: the page of one chat room ("/chat/:roomId", above the shell). Its title is
// the given name, trimmed, or the translation of "chat.title" when there is none. Until the
// chat feature is built it shows that title in the frame of the finished page.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvanta {

class ChatRoomScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "chat.title";

    ChatRoomScreen(ProviderContainer& container, QString roomId, std::optional<QString> name = std::nullopt,
                   std::optional<QString> prefill = std::nullopt, QWidget* parent = nullptr);

    const QString& roomId() const { return roomId_; }
    const std::optional<QString>& name() const { return name_; }
    const std::optional<QString>& prefill() const { return prefill_; }
    // The name trimmed, or the translated "chat.title" when absent or blank.
    QString title() const;

private:
    QString roomId_;
    std::optional<QString> name_;
    std::optional<QString> prefill_;
};

}  // namespace korvanta
