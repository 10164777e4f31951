// A network manager for tile tests: the shared fake network (tests/support) that can also
// answer every request by itself with a tile picture, a failure or a tile of the test's choice.
#pragma once

#include "tests/support/encoded_image.h"
#include "tests/support/fake_network.h"

#include <QColor>
#include <QImage>

#include <functional>

namespace korvanta::platform::tilemap::testing {

using korvanta::testing::FakeReply;

class FakeNetworkManager : public korvanta::testing::FakeNetwork {
public:
    using FakeNetwork::FakeNetwork;

    // How a new request is answered (on the next turn of the loop): not at all, with a tile, or
    // with a failure.
    enum class Mode { Hang, Succeed, Fail };
    Mode mode = Mode::Hang;
    QColor tileColor = Qt::red;
    // When set, decides each answer (in any mode but Hang): the tile's bytes, or empty for a failure.
    std::function<QByteArray(const QNetworkRequest&)> responder;

    static QByteArray png(const QColor& color, int size = 256) {
        return korvanta::testing::encodedImage(QSize(size, size), color);
    }

protected:
    void requestCreated(FakeReply* reply, const QNetworkRequest& request) override {
        if (mode == Mode::Hang) {
            return;
        }
        // Answered on the next turn of the loop, as a real manager would.
        QMetaObject::invokeMethod(
            reply,
            [reply, fail = mode == Mode::Fail, color = tileColor, responder = responder, request] {
                const QByteArray bytes = responder ? responder(request) : (fail ? QByteArray() : png(color));
                if (bytes.isEmpty()) {
                    reply->fail();
                } else {
                    reply->respond(bytes);
                }
            },
            Qt::QueuedConnection);
    }
};

}  // namespace korvanta::platform::tilemap::testing
