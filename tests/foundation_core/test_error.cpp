/*
 * Checks that raising an OS error with errno set throws an EOSError that carries the code and a
 * message ending in the caller's context.
 */
#include <gtest/gtest.h>

#include "qlm_error.h"

#include <cerrno>

TEST(OSError, MessageCarriesSystemTextAndContext)
{
    try {
        // Set directly before the call, which takes its code from errno.
        errno = ENOENT;
        RaiseLastOSError(QStringLiteral("Erstellen: "));
        FAIL() << "no exception";
    } catch (const EOSError &e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Erstellen: "))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Code: 2"))) << e.what();
        // The sentence of the system's text ends before the context begins.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("existiert nicht.\nErstellen: "))) << e.what();
    }
}
