#include "CHOpeningURL.h"
#include "CommonUtil.h"

#include <QUrl>

#include <gtest/gtest.h>

// The program's store page and the foundation library's store links lead
// to one store, so to one host.
TEST(StoreHost, IsOneForTheServicesAndTheFoundationLibrary)
{
    const QUrl services(CHOpeningURL::storePageLink());
    const QUrl foundation(CommonUtil::composeAppURLString(QStringLiteral("1000000001")));
    ASSERT_TRUE(services.isValid());
    EXPECT_FALSE(services.host().isEmpty());
    EXPECT_EQ(foundation.host(), services.host());
    EXPECT_EQ(foundation, services);
}
