// RoadResultsList: the results column of the road and parts pages, drawn afresh from the
// look-up's value: a progress row while it runs, the error card with its retry when it failed,
// the page's empty card when it found nothing, else the caption with the count and one card a
// result, each sliding in 30 ms after the one above. Rows loaded for an earlier search are never
// shown as the answer to a new one; when a reload of the same search fails they stay under a
// status line. Its parts are named after the list: name + "Error" (and "Retry"), "Empty",
// "Count" and "Stale".
#pragma once

#include "features/road/domain/road_query.h"
#include "features/road/presentation/utils/road_icons.h"
#include "platform/state/state.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/list_answer.h"
#include "shared/widgets/refill_column.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QFrame;
class QPushButton;
class QVBoxLayout;

namespace korvanta {

// The search a road list's rows answer: the road search and, for the parts stores, the chain
// filter and the search text.
struct RoadListQuestion {
    RoadQuery query;
    std::optional<QString> chain;
    QString text;

    bool operator==(const RoadListQuestion& other) const;
};

class RoadResultsList : public RefillColumn {
    Q_OBJECT
public:
    // Fills the empty card: its texts and its ways out (see addWaysOut), on `content`.
    using EmptyFill = std::function<void(QVBoxLayout* content, QFrame* card)>;

    // `countKey`: the caption's text; `retry`: what the error card's button does.
    RoadResultsList(const QString& name, const QString& countKey, std::function<void()> retry,
                    QWidget* parent = nullptr);

    // `value` is the look-up's state for `question`.
    template <class T>
    void show(const AsyncValue<QList<T>>& value, const RoadListQuestion& question, const EmptyFill& fillEmpty,
              const std::function<QWidget*(const T&)>& cardFor) {
        if (!begin(answer_.face(value, question), value.error(), fillEmpty,
                   value.hasValue() ? value.valueOrNull()->size() : 0)) {
            return;
        }
        const QList<T> list = *value.valueOrNull();
        for (qsizetype i = 0; i < list.size(); ++i) {
            addCard(cardFor(list.at(i)), i);
        }
    }

    // The empty card's ways out, in a row that wraps: an outlined button a way, named
    // `objectName`, labelled with the text under `labelKey`.
    struct WayOut {
        RoadIcon icon;
        QString labelKey;
        QString objectName;
        std::function<void()> action;
    };
    static void addWaysOut(QVBoxLayout* content, QFrame* card, const QList<WayOut>& ways);

private:
    // Clears the list and shows the progress, the error or the empty card; true when there are
    // `count` results (the caption is in, the cards are to come).
    bool begin(ListFace face, std::exception_ptr error, const EmptyFill& fillEmpty, qsizetype count);
    void addCard(QWidget* card, qsizetype index);

    QString name_;
    QString countKey_;
    std::function<void()> retry_;
    ListAnswer<RoadListQuestion> answer_;
};

}  // namespace korvanta
