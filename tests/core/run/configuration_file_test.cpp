#include "core/run/configuration_file.h"

#include <gtest/gtest.h>

#include <map>

#include "core/forms/conversion_tab_model.h"
#include "core/run/main_form_keys.h"
#include "core/settings/ini_file.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

class ConfigurationFileTest : public TempDirTest {
 protected:
  MainFormModel Load(const std::string& content) {
    IniFile ini(tmp.write("c.ini", content));
    MainFormModel m;
    LoadParametersAndSystem(
        ini, m, [](const std::string& s) { return "dec(" + s + ")"; }, "PC01", "/var/lib/Vestrando/TESSAR/");
    conversion.Load(ini);
    return m;
  }
  ConversionTabModel conversion;
};

TEST_F(ConfigurationFileTest, MissingKeysTakeTheBuiltInDefaults) {
  const MainFormModel m = Load("[parameters]\r\nusername=mario\r\n");
  const struct {
    const LabelledField& field;
    const char* expected;
  } cases[] = {
      {m.edURL, "localhost:8080/WOLDERAN"},
      {m.edUsername, "mario"},
      {m.edPassword, "dec()"},
      {m.edAmbiente, "000001"},
      {m.edProcedura, "KPX"},
      {m.edTracciato, "0000000000"},
      {m.edImpianto, "01"},
      {m.edPostazione, "PC01"},
      {m.edPathSalva, "/var/lib/Vestrando/TESSAR/"},
      {m.edNomeFile, ""},
      {m.edProxyAddress, "localhost"},
      {m.edProxyPort, "8080"},
      {m.edProxyUsername, ""},
      {m.edProxyPassword, "dec()"},
      {m.edMaxSegmentSize, "1024"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.field.text, c.expected) << c.field.name;
  EXPECT_FALSE(m.cbProxyEnabled);
  EXPECT_FALSE(m.cbBypassCertCheck);

  const ConversionFields& f = conversion.fields;
  EXPECT_FALSE(f.cbConv);
  for (const std::string* number :
       {&f.edConvBadgePos, &f.edConvBadgeLun, &f.edConvAnnoPos, &f.edConvMesePos, &f.edConvGiorPos,
        &f.edConvOrePos, &f.edConvMinPos, &f.edConvSensoPos, &f.edConvMensaPos, &f.edConvCausPos,
        &f.edConvCausLun, &f.edConvTermPos, &f.edConvTermLun})
    EXPECT_EQ(*number, "0");
  EXPECT_EQ(f.edConvSensoE, "E");
  EXPECT_EQ(f.edConvSensoU, "U");
  EXPECT_EQ(f.edConvMensaSeq, "M");
}

TEST_F(ConfigurationFileTest, StoredValuesAreShownAsTheControlsShowThem) {
  const MainFormModel m = Load(
      "[parameters]\nurl=https://portale/app\npasswd=00ff\nLOCATION=Filiale 3\n"
      "[system]\nproxy-enabled=1\nproxy-port=abc\nbypass-cert-check=0x1\nmax-segment-size-kilobytes=5000\n"
      "[conversion]\nenabled=1\nbadge-pos=$A\ndirection-entry=1\nterminal-len=3\n");
  EXPECT_EQ(m.edURL.text, "https://portale/app");
  EXPECT_EQ(m.edPassword.text, "dec(00ff)");
  EXPECT_EQ(m.edPostazione.text, "Filiale 3");
  EXPECT_TRUE(m.cbProxyEnabled);
  EXPECT_EQ(m.edProxyPort.text, "8080");  // not a number: the built-in text
  EXPECT_TRUE(m.cbBypassCertCheck);
  EXPECT_EQ(m.edMaxSegmentSize.text, "5000");  // shown unchanged; the run refuses it
  EXPECT_TRUE(conversion.fields.cbConv);
  EXPECT_EQ(conversion.fields.edConvBadgePos, "10");
  EXPECT_EQ(conversion.fields.edConvSensoE, "1");
  EXPECT_EQ(conversion.fields.edConvTermLun, "3");
}

TEST_F(ConfigurationFileTest, LoadedConversionDrivesTheTabState) {
  Load(
      "[conversion]\nenabled=1\nbadge-pos=1\nbadge-len=8\ndate-year-pos=10\ndate-month-pos=12\n"
      "date-day-pos=14\ntime-hour-pos=16\ntime-min-pos=18\ndirection-pos=20\ncanteen-pos=20\n"
      "reason-pos=21\nreason-len=2\nterminal-pos=23\nterminal-len=3\n");
  conversion.ApplyConversionFields();
  EXPECT_TRUE(conversion.state.editsEnabled);
  EXPECT_TRUE(conversion.state.btnConvTestEnabled);
  EXPECT_EQ(conversion.settings.RequiredLength, 25);
  EXPECT_EQ(conversion.state.lbConvTestPre, "BBBBBBBB#yymmddhhnnSCCTTT");
}

// What the program writes comes back unchanged through the window's fields:
// same keys, same order, same value forms, and no write to the file it came from.
TEST_F(ConfigurationFileTest, ALoadedFileIsStoredBackUnchanged) {
  const std::string parameters =
      "[parameters]\r\nurl=https://portale.example/servlet/\r\nusername=mario\r\npasswd=enc(s3 cret)\r\n"
      "IDCPAZI=000002\r\nIDPROCED=KPW\r\nIDTRACK=0000000007\r\nIDSYSTEM=0203\r\nLOCATION=Filiale 3\r\n"
      "backup_path=/srv/tessar/\r\nfilename=/srv/in/timbrature.txt\r\n\r\n";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"proxy and conversion in use",
       parameters + "[system]\r\nproxy-enabled=1\r\nproxy-address=proxy.local\r\nproxy-port=3128\r\n"
                    "proxy-username=rete\r\nproxy-passwd=enc(pw)\r\nbypass-cert-check=1\r\n"
                    "max-segment-size-kilobytes=512\r\n\r\n"
                    "[conversion]\r\nenabled=1\r\nbadge-pos=1\r\nbadge-len=8\r\ndate-year-pos=10\r\n"
                    "date-month-pos=12\r\ndate-day-pos=14\r\ntime-hour-pos=16\r\ntime-min-pos=18\r\n"
                    "direction-pos=20\r\ndirection-entry=I\r\ndirection-exit=O\r\ncanteen-pos=20\r\n"
                    "canteen-sequence=MM\r\nreason-pos=21\r\nreason-len=2\r\nterminal-pos=23\r\nterminal-len="
                    "3\r\n\r\n"},
      {"proxy and conversion off",
       parameters +
           "[system]\r\nproxy-enabled=0\r\nbypass-cert-check=0\r\nmax-segment-size-kilobytes=1024\r\n\r\n"
           "[conversion]\r\nenabled=0\r\n\r\n"},
  };
  const auto cripta = [](const std::string& s) { return "enc(" + s + ")"; };
  const auto decripta = [](const std::string& s) { return s.empty() ? s : s.substr(4, s.size() - 5); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini(tmp.write("c.ini", c.content));
    MainFormModel m;
    ConversionTabModel tab;
    LoadParametersAndSystem(ini, m, decripta, "PC01", "/var/lib/Vestrando/TESSAR/");
    tab.Load(ini);
    tab.ApplyConversionFields();

    IniFile fresh(tmp.str("fresh.ini"));
    StoreParametersAndSystem(fresh, m, cripta);
    tab.SaveConversionSettings(fresh);
    EXPECT_EQ(fresh.Text(), c.content);

    StoreParametersAndSystem(ini, m, cripta);
    tab.SaveConversionSettings(ini);
    EXPECT_FALSE(ini.Modificato());
  }
}

// The proxy's password is kept enciphered under "proxy-passwd"; the clear
// "proxy-password" of older files (or of a program that shares the file and
// writes it again) is still read, in its place, and goes at the next store.
TEST_F(ConfigurationFileTest, ProxyPasswordReadInClearOrEncipheredAndStoredEnciphered) {
  const auto cripta = [](const std::string& s) { return "enc(" + s + ")"; };
  const auto decripta = [](const std::string& s) { return s.empty() ? s : s.substr(4, s.size() - 5); };
  const struct {
    const char* name;
    std::string system;
    const char* shown;
  } cases[] = {
      {"clear, as older versions kept it", "proxy-password=pw\r\n", "pw"},
      {"enciphered", "proxy-passwd=enc(pw)\r\n", "pw"},
      {"clear written again after it was enciphered", "proxy-passwd=enc(vecchia)\r\nproxy-password=pw\r\n",
       "pw"},
      {"neither", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = "[system]\r\nproxy-enabled=1\r\nproxy-address=proxy.local\r\n";
    IniFile ini(tmp.write("c.ini", head + c.system + "\r\n"));
    MainFormModel m;
    LoadParametersAndSystem(ini, m, decripta, "PC01", "/var/lib/Vestrando/TESSAR/");
    EXPECT_EQ(m.edProxyPassword.text, c.shown);

    StoreParametersAndSystem(ini, m, cripta);
    ini.UpdateFile();
    const std::string stored = tmp.read("c.ini");
    EXPECT_NE(stored.find("\r\nproxy-passwd=enc(" + std::string(c.shown) + ")\r\n"), std::string::npos)
        << stored;
    EXPECT_EQ(stored.find("proxy-password"), std::string::npos) << stored;
  }
}

// The windows bind their fields through the table: each field has one key.
TEST(MainFormKeysTest, EveryFieldHasExactlyOneKey) {
  MainFormModel m;
  std::map<const void*, int> keys;
  for (const MainFormKey& k : MainFormKeys()) {
    const void* field =
        k.kind == MainFormKeyKind::Tick ? static_cast<const void*>(&(m.*k.tick)) : &(m.*k.edit);
    ++keys[field];
  }
  for (const LabelledField* c : m.Campi()) EXPECT_EQ(keys[c], 1) << c->name;
  EXPECT_EQ(keys[&m.cbProxyEnabled], 1);
  EXPECT_EQ(keys[&m.cbBypassCertCheck], 1);
  EXPECT_EQ(keys.size(), m.Campi().size() + 2);
}

}  // namespace
}  // namespace tessar::testing
