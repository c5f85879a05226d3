// DKIM signing through the built corabind binary: verified by an
// independent verifier (dkim_check.py), and every way a key can be wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/temp_folder.h"
#include "support/command_output.h"

namespace {

namespace fs = std::filesystem;
using corabind::testing::Output;
using corabind::testing::Quote;
using corabind::testing::Slurp;

class DkimTest : public ::testing::Test {
 protected:
  // Exit status, standard error.
  std::pair<int, std::string> Run(const std::string& args) const {
    const std::string command =
        Quote(CORABIND_CLI) + " " + args + " >/dev/null 2>" + Quote((dir_ / "stderr").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "stderr")};
  }
  std::string Path(const std::string& name) const { return Quote((dir_ / name).string()); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  corabind::testing::TempFolder temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(DkimTest, AnIndependentVerifierAcceptsWhatComposeWritesAndSendSends) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " " +
                              Quote(std::string(CORABIND_SOURCE_DIR) + "/tests/cli/dkim_check.py") +
                              " " + Quote(CORABIND_CLI) + " " + Quote(dir_.string());
  const std::string out = Output(command);
  if (out.rfind("skip:", 0) == 0 && std::getenv("CI") == nullptr) GTEST_SKIP() << out;
  EXPECT_EQ(out, "compose: ok\nstdout: ok\nautomate: ok\nsend: ok\n");
}

// A key that cannot be used stops the run before anything is written or
// sent, names the file and never shows what the file holds; so does a
// message given to send that cannot be signed.
TEST_F(DkimTest, KeyProblemsAreToldAndNothingIsWritten) {
  ASSERT_EQ(std::system(("openssl genrsa -out " + Path("good.key") + " 2048 2>/dev/null").c_str()),
            0);
  fs::permissions(dir_ / "good.key", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(std::system(("openssl ecparam -genkey -name prime256v1 -noout -out " + Path("ec.key") +
                         " 2>/dev/null")
                            .c_str()),
            0);
  const std::string secret = "c2VjcmV0LWtleS1tYXRlcmlhbA";
  Write("fake.key", "-----BEGIN PRIVATE KEY-----\n" + secret + "\n-----END PRIVATE KEY-----\n");
  Write("mail.html", "<p>Hello</p>");
  Write("bad.eml", "a line that is no header field\r\nFrom: <kim@example.com>\r\n\r\nHi\r\n");
  const std::string mail = Path("mail.html") + " --from kim@example.com --to lee@example.org ";
  const std::string out = " -o " + Path("out.eml");
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> in_stderr;
  };
  const Case cases[] = {
      {"compose " + mail + "--dkim-key " + Path("good.key") + out, 2, {"--dkim-selector"}},
      {"compose " + mail + "--dkim-selector s" + out, 2, {"--dkim-key"}},
      {"compose " + mail + "--dkim-domain example.com" + out, 2, {"--dkim-key"}},
      {"compose " + mail + "--dkim-key " + Path("none.key") + " --dkim-selector s" + out,
       1,
       {"none.key", "No such file"}},
      {"compose " + mail + "--dkim-key " + Path("mail.html") + " --dkim-selector s" + out,
       1,
       {"mail.html: not an RSA private key"}},
      {"compose " + mail + "--dkim-key " + Path("fake.key") + " --dkim-selector s" + out,
       1,
       {"fake.key: not an RSA private key"}},
      {"compose " + mail + "--dkim-key " + Path("ec.key") + " --dkim-selector s" + out,
       1,
       {"ec.key: not an RSA private key"}},
      {"compose " + mail + "--dkim-key " + Path("") + " --dkim-selector s" + out,
       1,
       {"not an RSA private key"}},
      {"compose " + mail + "--dkim-key " + Path("good.key") + " --dkim-selector 'a;b'" + out,
       2,
       {"--dkim-selector a;b"}},
      {"compose " + mail + "--dkim-key " + Path("good.key") +
           " --dkim-selector s --dkim-domain 'example.com; x=1'" + out,
       2,
       {"--dkim-domain"}},
      {"compose " + Path("mail.html") + " --dkim-key " + Path("good.key") + " --dkim-selector s" +
           out,
       2,
       {"--dkim-domain or --from"}},
      {"compose --get-images-layout " + Path("mail.html") + " --dkim-key " + Path("good.key") +
           " --dkim-selector s" + out,
       2,
       {"--dkim-key"}},
      {"send --smtp smtp://127.0.0.1:1 " + mail + "--dkim-key " + Path("fake.key") +
           " --dkim-selector s",
       1,
       {"fake.key: not an RSA private key"}},
      {"send --smtp smtp://127.0.0.1:1 --eml " + Path("bad.eml") +
           " --from kim@example.com --to lee@example.org --dkim-key " + Path("good.key") +
           " --dkim-selector s",
       1,
       {"could not be signed", "not all fields"}},
  };
  for (const Case& c : cases) {
    const auto [status, err] = Run(c.args);
    EXPECT_EQ(status, c.status) << c.args << "\n" << err;
    for (const std::string& text : c.in_stderr) {
      EXPECT_NE(err.find(text), std::string::npos) << c.args << "\n" << err;
    }
    EXPECT_EQ(err.find(secret), std::string::npos) << c.args << "\n" << err;
    EXPECT_EQ(err.find("onnect"), std::string::npos) << c.args << "\n" << err;
    EXPECT_FALSE(fs::exists(dir_ / "out.eml")) << c.args;
  }

  // A key other users may read is used, with a warning (unless -q).
  const std::string signs =
      "compose " + mail + "--dkim-key " + Path("good.key") + " --dkim-selector s" + out;
  fs::permissions(dir_ / "good.key", fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::add);
  auto [status, err] = Run(signs);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(err.find("may be read by other users"), std::string::npos) << err;
  EXPECT_EQ(Slurp(dir_ / "out.eml").rfind("DKIM-Signature: v=1; a=rsa-sha256;", 0), 0u);
  std::tie(status, err) = Run(signs + " -q");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err, "");
}

}  // namespace
