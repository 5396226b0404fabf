/*
 * Tests `Services` built from a program sandbox rooted at the temporary folder, with the
 * executable named TESSAR.EXE and message boxes recorded with the answer `IDOK`. The tests check
 * how the command line becomes state, how registry key paths are formed and stored as folders
 * under the sandbox, how the configuration is written back on shutdown or `Close`, the message and
 * password helpers, and the current folder.
 */
#include "core/app/services.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/crypto/password_cipher.h"
#include "core/util/error.h"
#include "support/program_sandbox.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class ServicesTest : public testing::TempDirTest {
 protected:
  Services::Options Options(std::vector<std::string> args = {}) {
    Services::Options o = testing::ProgramSandbox(tmp.path()).Options(std::move(args));
    o.executableName = "TESSAR.EXE";
    o.userMessages = &messages;
    return o;
  }
  testing::RecordingMessages messages{UserMessages::IDOK};
};

TEST_F(ServicesTest, StateFromTheCommandLine) {
  // The values are trimmed and lowercased, so " Send " gives "send". "nosplash" has no leading /
  // or -, so it counts as a parameter but not as a switch.
  Services dm(Options({"/env=prova", "-action= Send ", "nosplash"}));
  EXPECT_EQ(dm.NomeSocieta, "Vestrando");
  EXPECT_EQ(dm.NomeProdotto, "tessar");
  EXPECT_EQ(dm.Ambiente, "prova");
  EXPECT_TRUE(dm.ModoBatch);
  EXPECT_EQ(dm.Azione, "send");
  EXPECT_EQ(dm.CartellaApplicazione, tmp.str("bin", true));
  EXPECT_TRUE(dm.ParametroPresente("NOSPLASH"));
  EXPECT_FALSE(dm.SwitchPresente("nosplash"));
  EXPECT_EQ(dm.ValoreParametro("x", "ENV"), "prova");
}

TEST_F(ServicesTest, DefaultsWithoutArguments) {
  Services dm(Options());
  // With no /env given, the environment is the literal text "{default}".
  EXPECT_EQ(dm.Ambiente, "{default}");
  EXPECT_FALSE(dm.ModoBatch);
  EXPECT_EQ(dm.Azione, "");
}

TEST_F(ServicesTest, KeyPaths) {
  Services dm(Options());
  EXPECT_EQ(dm.ApplicationKeyPath(), "\\SOFTWARE\\Vestrando\\tessar\\{default}");
  // An empty second argument leaves the product as "tessar".
  EXPECT_EQ(dm.ApplicationKeyPath("Acme", "", "test"), "\\SOFTWARE\\Acme\\tessar\\test");
  // The layout key adds the executable name, lowercased and in brackets: TESSAR.EXE becomes
  // [tessar.exe].
  EXPECT_EQ(dm.LayoutKeyPath(), "\\SOFTWARE\\Vestrando\\tessar\\{default}\\[tessar.exe]");

  dm.ChiaveApplicazione().WriteString("localization", "language", "English");
  dm.ChiaveLayout().WriteString("", "FileVersion", "1.3.0.1000");
  // The registry is stored as folders under `registry`, and each key's values are kept in a
  // `.values` file.
  const std::string key = tmp.str("registry") + "/SOFTWARE/Vestrando/tessar/{default}";
  EXPECT_TRUE(std::filesystem::exists(key + "/localization/.values"));
  EXPECT_TRUE(std::filesystem::exists(key + "/[tessar.exe]/.values"));
  EXPECT_EQ(dm.ChiaveApplicazione().ReadString("localization", "language", ""), "English");

  // Passing false for a missing environment gives a key that is not open instead of creating one.
  EXPECT_FALSE(dm.ChiaveApplicazione("", "", "other", false).Aperta());
  // The user registry is separate from the application key, so it returns the default and not
  // "English".
  EXPECT_EQ(dm.UserRegistry().ReadString("localization", "language", "Italiano"), "Italiano");
}

TEST_F(ServicesTest, ShutdownWritesTheConfigurationBack) {
  const std::string config = tmp.str("tessar.ini");
  {
    Services dm(Options());
    dm.IniConfigurazione = std::make_unique<IniFile>(config);
    dm.IniConfigurazione->WriteString("parameters", "url", "http://portal/");
  }
  // The file is written with CRLF line ends and a blank line after each section.
  EXPECT_EQ(tmp.read("tessar.ini"), "[parameters]\r\nurl=http://portal/\r\n\r\n");
}

TEST_F(ServicesTest, FailedShutdownWriteRaisesFromChiudi) {
  // `blocker` is a file, so `blocker/tessar.ini` cannot be created.
  tmp.write("blocker", "x");
  Services dm(Options());
  dm.IniConfigurazione = std::make_unique<IniFile>(tmp.str("blocker/tessar.ini"));
  dm.IniConfigurazione->WriteString("s", "k", "v");
  EXPECT_THROW(dm.Close(), Error);
  // After the first `Close` has raised the error, a second `Close` does not raise it again.
  EXPECT_NO_THROW(dm.Close());
}

TEST_F(ServicesTest, ServicesAreReachable) {
  Services dm(Options());
  dm.Boxes().SetCaption("tessar");
  dm.MessaggioAvviso("attenzione");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "tessar");
  EXPECT_EQ(messages.shown[0].flags, UserMessages::MB_ICONWARNING);
  // The recorded messages answer `IDOK`, so the confirmation is true.
  EXPECT_TRUE(dm.Conferma("ok?", true));
  EXPECT_EQ(dm.DecriptaPassword(dm.CriptaPassword("segreta")), "segreta");
  EXPECT_THROW(dm.PercorsoShellWindows(3), Error);
  EXPECT_EQ(dm.Messaggio("dm_util", "msg09", "def"), "");  // no language active yet
}

TEST_F(ServicesTest, ApplicationFolderBecomesCurrent) {
  std::filesystem::create_directories(tmp.path() / "bin");
  const auto old = std::filesystem::current_path();
  auto o = Options();
  o.setCurrentFolder = true;
  {
    Services dm(std::move(o));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(tmp.path() / "bin"));
  }
  // The old folder is restored by hand, because the destructor leaves the current folder as it is.
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace tessar
