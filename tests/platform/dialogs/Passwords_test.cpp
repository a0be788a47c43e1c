// The password dialogs: three tries with the nested "Password Wrong" sheet,
// setting and removing a password, the 31-character fields.
#include "DialogTestEnv.h"

#include <vector>

#include "NQP_Window.h"

namespace {

std::vector<std::string> Names()
{
    std::vector<std::string> n;
    for (const auto& r : NQP_ResponderRecords())
        n.push_back(r.name);
    return n;
}

TEST_F(DialogTest, ThreeWrongPasswordsEndWithCancel)
{
    // Near misses too: a prefix of the password, and the password and more.
    for (const char* guess : {"secre", "secrets", "one"}) {
        Type(guess);
        Return();
        Return(); // the "Password Wrong" sheet
    }
    EXPECT_EQ(PasswordDialog(PStr("Levels are protected."), PStr("secret")), FourCC("not!"));
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"Password", "Password Wrong", "Password Wrong", "Password Wrong"}));
    EXPECT_EQ(NQP_ResponderRecords()[0].texts.at(0), "Levels are protected.");
    EXPECT_TRUE(NQP_ResponderRecords()[1].sheet);
}

TEST_F(DialogTest, RightPasswordOnTheThirdTry)
{
    Type("one");
    Return();
    Return();
    Type("two");
    Return();
    Return();
    Type("secret"); // the field was selected again: typing replaces it
    Return();
    EXPECT_EQ(PasswordDialog(PStr("Protected."), PStr("secret")), FourCC("ok  "));
    EXPECT_EQ(NQP_ResponderRecords().size(), 3u);
}

TEST_F(DialogTest, PasswordOKFollowsTheFieldAndCancelEnds)
{
    Return(); // OK starts disabled: nothing happens
    Call([](NQPWindow* w) {
        EXPECT_EQ(GetControlHilite(GetControlByCommand(EngineWindow(w), FourCC("ok  "))), 255);
    });
    Type("x");
    Call([](NQPWindow* w) {
        EXPECT_EQ(GetControlHilite(GetControlByCommand(EngineWindow(w), FourCC("ok  "))), 0);
    });
    Key(8);
    Call([](NQPWindow* w) {
        EXPECT_EQ(GetControlHilite(GetControlByCommand(EngineWindow(w), FourCC("ok  "))), 255);
    });
    Escape();
    EXPECT_EQ(PasswordDialog(PStr("Protected."), PStr("secret")), FourCC("not!"));
}

TEST_F(DialogTest, PasswordFieldRefusesAThirtySecondCharacter)
{
    const std::string password(31, 'p');
    Type(password + "qq");
    Return();
    EXPECT_EQ(PasswordDialog(PStr("Protected."), PStr(password.c_str())), FourCC("ok  "));
}

TEST_F(DialogTest, NewPasswordIsSetWhenBothFieldsMatch)
{
    Type("tarn");
    Key(9); // to the confirmation field
    Type("tarn");
    Return();
    Str255 password;
    password[0] = 0;
    EXPECT_EQ(NewPasswordDialog(PStr("Choose a password."), password, PStr("Remove it?")), FourCC("ok  "));
    EXPECT_EQ(Text(password), "tarn");
    EXPECT_EQ(Last().name, "New Password");
    EXPECT_EQ(Last().title, "Password");
    EXPECT_GE(Last().height, 184);
}

TEST_F(DialogTest, NewPasswordMismatchShowsTheSheetAndStays)
{
    Type("tarn");
    Return(); // "Set" is disabled while the confirmation is empty
    Key(9);
    Type("tern");
    Return(); // mismatch
    Call([](NQPWindow* w) {
        ASSERT_EQ(Last().name, "Password Wrong");
        EXPECT_EQ(Last().texts.at(0), "The passwords do not match.  Please check your typing and try again.");
        NQPRect b = NQP_GetWindowPortBounds(w);
        EXPECT_EQ(b.bottom - b.top, 116); // 16 taller than the nib's
    });
    Return();
    // The first field is selected again.
    Type("tern");
    Return();
    Str255 password;
    password[0] = 0;
    EXPECT_EQ(NewPasswordDialog(PStr("Choose."), password, PStr("Remove?")), FourCC("ok  "));
    EXPECT_EQ(Text(password), "tern");
}

TEST_F(DialogTest, NoneIsOfferedOnlyWithAPasswordAndAsksFirst)
{
    // Without a password "None" is disabled.
    PressTitled("None");
    Escape();
    Str255 password;
    password[0] = 0;
    EXPECT_EQ(NewPasswordDialog(PStr("Choose."), password, PStr("Remove the password?")), FourCC("not!"));

    CopyCString("old", password);
    Press(FourCC("clea"));
    Escape(); // the confirmation: Cancel keeps the password dialog open
    Press(FourCC("clea"));
    Return(); // confirmed
    EXPECT_EQ(NewPasswordDialog(PStr("Choose."), password, PStr("Remove the password?")), FourCC("ok  "));
    EXPECT_EQ(password[0], 0);
    EXPECT_EQ(NQP_ResponderRecords()[2].texts.at(0), "Remove the password?");
}

TEST_F(DialogTest, NewPasswordCancelOverwritesWithTheTypedText)
{
    Type("abc");
    Escape();
    Str255 password;
    CopyCString("old", password);
    EXPECT_EQ(NewPasswordDialog(PStr("Choose."), password, PStr("Remove?")), FourCC("not!"));
    EXPECT_EQ(Text(password), "abc");
}

TEST_F(DialogTest, NewPasswordFieldsHoldAtMostThirtyOneCharacters)
{
    const std::string typed(40, 'k');
    Type(typed);
    Key(9);
    Paste(typed); // a paste is cut to the field's size as well
    Key(29);      // "Set" follows the fields at the next key
    Return();
    Str255 password;
    password[0] = 0;
    EXPECT_EQ(NewPasswordDialog(PStr("Choose."), password, PStr("Remove?")), FourCC("ok  "));
    EXPECT_EQ(Text(password), std::string(31, 'k'));
}

} // namespace
