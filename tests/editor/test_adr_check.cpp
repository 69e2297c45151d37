// The e-mail rule and the cleaning of the Info text.
#include "adr_check.h"

#include <gtest/gtest.h>

namespace {

TEST(AdrCheck, EmailRule)
{
    const std::pair<const char *, bool> cases[] = {
        {"", true},
        {"   ", true},
        {"anna@example.de", true},
        {"  anna@example.de  ", true}, // blanks only at the two ends
        {"anna example@x.de", false},
        {"anna.example.de", false},
        {"anna@example", false},
        {"a.b@example", false}, // the "." must come after the "@"
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(text)), valid) << text;
}

TEST(AdrCheck, InfoCleaningKeepsTabAndLineBreaks)
{
    const QString in = QStringLiteral("a\tb\nc\rd") + QChar(0x0C) + QChar(0x0B) + QChar(0x01) + QStringLiteral("e");
    EXPECT_EQ(CleanInfoControlChars(in), QStringLiteral("a\tb\nc\rd   e"));
}

} // namespace
