// The personal-price label of a station for the signed-in driver.
#include "tests/app/features/loyalty/loyalty_views_fixture.h"

namespace korvanta {
namespace {

// ---- the personal-price label ------------------------------------------------------------

class StationPriceLabelTest : public ::testing::Test {
protected:
    // Builds a fresh container per test in which the backend client and the loyalty repository
    // resolve to this fixture's fakes; the override holds the same shared pointer, so price
    // answers set later are what the labels get.
    std::unique_ptr<ProviderContainer> makeContainer() {
        return std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            testing::BackendFixture::clientOverride(),
            loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(repository))});
    }
    testing::LoyaltyUiEnvironment environment;
    testing::BackendFixture backend;
    std::shared_ptr<FakeLoyaltyRepository> repository = std::make_shared<FakeLoyaltyRepository>();
};

TEST_F(StationPriceLabelTest, SignedInWithSavingsShowsThePrice) {
    backend.rows.insert("user-1", testing::userRow("user-1", "Anna"));
    backend.storeSession("user-1");
    backend.start();
    repository->price = PriceForYouResult{51.9, 1.2};
    auto container = makeContainer();
    StationPriceForYouLabel first(*container, "st-1", "petrol_95");
    // The second label asks for the same station and fuel with the extra flag set, so the call
    // count below checks that both share one request.
    StationPriceForYouLabel second(*container, "st-1", "petrol_95", true);
    ASSERT_TRUE(waitUntil([&] { return !first.text().isEmpty(); }));
    EXPECT_EQ(first.text(), environment.t("loyalty.price_for_you", {{"price", "51.9"}}));
    EXPECT_EQ(second.text(), first.text());
    EXPECT_EQ(repository->priceCalls, 1) << "two labels of one station share one call";

    // A zero saving for st-2: its label must stay empty and take no height.
    repository->price = PriceForYouResult{55, 0};
    StationPriceForYouLabel none(*container, "st-2", "petrol_95");
    ASSERT_TRUE(waitUntil([&] { return repository->priceCalls == 2; }));
    // Gives the second answer time to reach the label before its emptiness is checked.
    QTest::qWait(10);
    EXPECT_TRUE(none.text().isEmpty()) << "no saving, nothing shown";
    EXPECT_EQ(none.height(), 0);
}

TEST_F(StationPriceLabelTest, SignedOutNeverAsks) {
    backend.start();
    repository->price = PriceForYouResult{51.9, 1.2};
    auto container = makeContainer();
    StationPriceForYouLabel label(*container, "st-1", "petrol_95");
    // Leaves time for any request to start; with no stored session none may.
    QTest::qWait(50);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_EQ(repository->priceCalls, 0);
}

}  // namespace
}  // namespace korvanta
