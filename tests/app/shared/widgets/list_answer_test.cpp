// ListAnswer: the rows of a look-up stand as the answer only to the question they were loaded
// for; a failed reload of that question keeps them under the status line.
#include "platform/core/exception.h"
#include "shared/widgets/list_answer.h"

#include <QList>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using Value = platform::state::AsyncValue<QList<int>>;

// What a future provider publishes, step by step, keeping the previous data like it does.
struct Step {
    const char* what;
    enum { load, answer, fail } kind;
    int question;
    ListFace face;
};

TEST(ListAnswer, RowsAnswerOnlyTheQuestionTheyWereLoadedFor) {
    const std::exception_ptr offline = std::make_exception_ptr(Exception(QStringLiteral("offline")));
    const QList<Step> steps{
        {"first load", Step::load, 15, ListFace::progress},
        {"its rows", Step::answer, 15, ListFace::rows},
        {"refresh of the same question", Step::load, 15, ListFace::rows},
        {"that refresh fails", Step::fail, 15, ListFace::staleRows},
        {"tried again", Step::load, 15, ListFace::rows},
        {"fails again", Step::fail, 15, ListFace::staleRows},
        {"another radius", Step::load, 30, ListFace::progress},
        {"its look-up fails", Step::fail, 30, ListFace::failure},
        {"back to the first radius, still failing", Step::load, 15, ListFace::progress},
        {"fails", Step::fail, 15, ListFace::failure},
        {"answered at last", Step::answer, 15, ListFace::rows},
        {"another radius answered at once", Step::answer, 30, ListFace::rows},
        {"and refreshed in vain", Step::fail, 30, ListFace::staleRows},
    };
    ListAnswer<int> answer;
    Value value;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Value previous = value;
        switch (step.kind) {
        case Step::load:
            value = Value::loading().withPrevious(previous);
            break;
        case Step::answer:
            value = Value::data({step.question});
            break;
        case Step::fail:
            value = Value::error(offline).withPrevious(previous);
            break;
        }
        EXPECT_EQ(answer.face(value, step.question), step.face);
        EXPECT_EQ(answer.face(value, step.question), step.face) << "asking twice answers the same";
    }
}

}  // namespace
}  // namespace korvanta
