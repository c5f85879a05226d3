// Runs the built corabind binary on real files and reads what it wrote.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

struct Outcome {
  int status;
  std::string out, err;
};

class ComposeTest : public ::testing::Test {
 protected:
  Outcome Run(const std::string& args) const {
    const std::string command = Quote(CORABIND_CLI) + " " + args + " >" +
                                Quote((dir_ / "stdout").string()) + " 2>" +
                                Quote((dir_ / "stderr").string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "stdout"), Slurp(dir_ / "stderr")};
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  std::string Check(const fs::path& message, const fs::path& folder,
                    const std::string& charset = "cp949") const {
    const std::string command =
        "python3 " +
        Quote(std::string(CORABIND_SOURCE_DIR) + "/tests/cli/check_composed_message.py") + " " +
        Quote(message.string()) + " " + Quote(folder.string()) + " " + charset;
    return Output(command);
  }

  corabind::testing::TempFolder temp_;
  const fs::path dir_ = temp_.path();
};

// The GetImages layout is what programs built on the control parse: the
// bundled newsletter must come out byte for byte as it always has.
TEST_F(ComposeTest, KeepsTheGetImagesLayoutOfTheBundledNewsletter) {
  const fs::path example = fs::path(CORABIND_SOURCE_DIR) / "examples/newsletter";
  const fs::path eml = dir_ / "newsletter.eml";
  const Outcome run =
      Run("compose --get-images-layout " + Quote((example / "newsletter.html").string()) + " -o " +
          Quote(eml.string()));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("corabind: composed ", 0), 0u) << run.err;
  EXPECT_EQ(Check(eml, example), "ok: 7 parts, 9 cid: references\n");
  const std::string message = Slurp(eml);
  EXPECT_NE(message.find("src=\"cid:images/photos/team%20photo.gif\""), std::string::npos);
  EXPECT_NE(message.find("src=\"https://www.example.com/gazette/open.gif?issue=spring\""),
            std::string::npos);
  EXPECT_NE(message.find("src=\"data:image/gif;base64,R0lGOD"), std::string::npos);
  EXPECT_NE(message.find("Content-ID: <images/photos/team photo.gif>"), std::string::npos);

  EXPECT_EQ(Output("sha256sum " + Quote(eml.string())).substr(0, 64),
            "daabb69fff871db86bc6001a216f0cf893fde4367702587c6781eb5d7dd55ee3");

  const Outcome kept = Run("compose --get-images-layout --keep-html " +
                           Quote((example / "newsletter.html").string()));
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out.find("cid:"), std::string::npos);
  EXPECT_NE(kept.out.find("src=\"images/logo.png\""), std::string::npos);
}

TEST_F(ComposeTest, RefusesWhatItCannotWriteFaithfully) {
  Write("secret.gif", "GIF89a-secret");
  Write("mail/a.gif", "GIF89a");
  Write("mail/m.html",
        "<html><body>\n<img src=\"a.gif\"><img src=\"gone.gif\"><img src=\"gone.gif\">\n"
        "<img src=\"../secret.gif\"></body></html>");
  Write("mail/emoji.html", "<p>one</p>\n<p>two \xF0\x9F\x98\x80</p>\n<img src=\"a.gif\">");
  const std::string mail = Quote((dir_ / "mail/m.html").string());
  const std::string emoji = Quote((dir_ / "mail/emoji.html").string());
  Write("mail/a\nb.gif", "GIF89a");  // its name would break a header line
  Write("mail/newline.html", "<img src=\"a&#10;b.gif\">");
  const std::string newline = Quote((dir_ / "mail/newline.html").string());
  fs::create_hard_link(dir_ / "secret.gif", dir_ / "mail/hard.gif");  // another name outside
  Write("mail/hard.html", "<img src=\"hard.gif\">");
  const std::string hard = Quote((dir_ / "mail/hard.html").string());
  const std::string out = Quote((dir_ / "out.eml").string());
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> in_stderr;
    bool written;
  };
  const Case cases[] = {
      {"compose " + mail + " -o " + out, 1, {"gone.gif: not found", "secret.gif: outside"}, false},
      {"compose --allow-missing " + mail + " -o " + out, 0, {"warning"}, true},
      {"compose --allow-missing --allow-root " + Quote(dir_.string()) + " " + mail + " -o " + out,
       0,
       {"gone.gif: not found"},
       true},
      {"compose " + hard + " -o " + out, 1, {"hard.gif: refused", "--allow-hard-links"}, false},
      {"compose --get-images-layout " + hard + " -o " + out, 1, {"--allow-hard-links"}, false},
      {"compose --allow-hard-links " + hard + " -o " + out, 0, {}, true},
      {"compose --get-images-layout " + emoji + " -o " + out,
       1,
       {"U+1F600", "emoji.html, line 2", "nothing written"},
       false},
      {"compose --get-images-layout --encoding utf-8 " + emoji + " -o " + out, 0, {}, true},
      {"compose --get-images-layout --encoding no-such-charset " + emoji,
       2,
       {"no-such-charset"},
       false},
      {"compose --encoding utf-8 " + emoji, 2, {"--get-images-layout"}, false},
      {"compose --get-images-layout --subject x " + emoji, 2, {"--subject"}, false},
      {"compose " + emoji + " -o " + out, 0, {}, true},
      {"compose --charset euc-kr " + emoji + " -o " + out,
       1,
       {"U+1F600 on line 2", "nothing written"},
       false},
      {"compose --charset no-such-charset " + emoji, 2, {"no-such-charset"}, false},
      {"compose --to 'not an address' " + emoji, 2, {"--to \"not an address\": does not"}, false},
      // The name's line break is written %0A, the fixed layout kept.
      {"compose --get-images-layout " + newline + " -o " + out, 0, {}, true},
      {"compose --drive 1=/tmp " + emoji, 2, {"--drive"}, false},
      {"compose --attach " + Quote(dir_.string()) + " " + emoji + " -o " + out,
       1,
       {"not a regular file", "nothing written"},
       false},
      {"compose --get-images-layout --attach " + mail + " " + emoji, 2, {"--attach"}, false},
      {"compose --no-text --text " + mail + " " + emoji, 2, {"--no-text"}, false},
      {"compose --text " + Quote((dir_ / "none.txt").string()) + " " + emoji, 2, {"--text"}, false},
      {"compose", 2, {"MAIL"}, false},
      {"compose " + Quote((dir_ / "none.html").string()), 1, {"none.html"}, false},
      {"compose --get-images-layout --debug " + emoji + " --encoding utf-8",
       0,
       {"Styesheet count: 0"},
       false},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "out.eml");
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    for (const std::string& text : c.in_stderr) {
      EXPECT_NE(run.err.find(text), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_EQ(fs::exists(dir_ / "out.eml"), c.written) << c.args;
    if (c.args.find(newline) != std::string::npos) {
      EXPECT_NE(Slurp(dir_ / "out.eml").find("\r\n name=\"a%0Ab.gif\"\r\n"), std::string::npos);
    }
    if (c.status != 0) {
      EXPECT_EQ(run.out, "") << c.args;
    }
  }
  // The output honours the umask and is written through a dangling link.
  fs::create_symlink("made.eml", dir_ / "link.eml");
  const std::string masked = "umask 077; " + Quote(CORABIND_CLI) + " compose " + emoji + " -o " +
                             Quote((dir_ / "link.eml").string());
  EXPECT_EQ(std::system(masked.c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.eml"));
  EXPECT_EQ(fs::status(dir_ / "made.eml").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // Each missing file is told once, however often it is referenced.
  const Outcome run = Run("compose " + mail);
  EXPECT_EQ(run.err.find("gone.gif: not found"), run.err.rfind("gone.gif: not found")) << run.err;
}

// Real readers, a real browser and a real SMTP server on a Korean mail with
// everything that used to go wrong (see mail_readers.py). Outside CI a
// machine without Chromium or aiosmtpd skips those two readers.
TEST_F(ComposeTest, RealMailReadersBrowserAndServerAcceptTheMail) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string out =
      Output(python + " " + Quote(std::string(CORABIND_SOURCE_DIR) + "/tests/cli/mail_readers.py") +
             " " + Quote(CORABIND_CLI) + " " + Quote(dir_.string()));
  ASSERT_NE(out.find("email: ok\n"), std::string::npos) << out;
  const bool ci = std::getenv("CI") != nullptr;
  if (out.find("skip:") != std::string::npos && !ci) GTEST_SKIP() << out;
  EXPECT_NE(out.find("chromium: ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("smtp: ok\n"), std::string::npos) << out;
}

// Hostile file names and the servers send talks to, checked by Python's
// email package and real SMTP servers (see hostile_mail.py).
TEST_F(ComposeTest, FileNamesAndSendsHoldUpAgainstRealReaders) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string out =
      Output(python + " " + Quote(std::string(CORABIND_SOURCE_DIR) + "/tests/cli/hostile_mail.py") +
             " " + Quote(CORABIND_CLI) + " " + Quote(dir_.string()));
  ASSERT_NE(out.find("file names: ok\n"), std::string::npos) << out;
  if (out.find("skip:") != std::string::npos && std::getenv("CI") == nullptr) GTEST_SKIP() << out;
  EXPECT_NE(out.find("tls and envelopes: ok\n"), std::string::npos) << out;
}

// An address or subject that could write a header line or an SMTP command
// is refused by compose, send and send --eml alike before anything is
// written or any server reached: exit 2, the option and the value named
// with its control characters escaped.
TEST_F(ComposeTest, AddressesAndSubjectsThatCouldWriteHeadersAreRefusedFirst) {
  Write("mail.html", "<p>hello</p>");
  Write("mail.eml", "From: kim@example.com\r\n\r\nhello\r\n");
  // Never answered: a connection would be left in its queue.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string smtp = " --smtp smtp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  struct Case {
    std::string option, value, shown;
  };
  const Case cases[] = {
      {"--to", "\"a\r\nRCPT TO:<x@evil.example>\"@example.com", "\"a\\r\\nRCPT TO:<x@evil"},
      {"--from", "Kim\x1b[31m <kim@example.com>", "Kim\\x1B[31m <kim@"},
      {"--cc", "lee@example.org, park@exam\x7fple.com", "lee@example.org, park@exam\\x7Fple.com"},
      {"--to", "a@b@example.com", "a@b@example.com\": does not read"},
      {"--subject", "Hi\r\nBcc: x@evil.example", "Hi\\r\\nBcc: x@evil.example"},
      {"--subject", "tab\there", "tab\\there"},
  };
  const std::string out = (dir_ / "out.eml").string();
  for (const Case& c : cases) {
    std::string envelope;
    for (const auto& [option, value] :
         {std::pair{"--from", "kim@example.com"}, std::pair{"--to", "lee@example.org"}}) {
      if (c.option != option) envelope += std::string(" ") + option + " " + value;
    }
    envelope += " " + c.option + " " + Quote(c.value);
    for (const std::string& command :
         {"compose " + Quote((dir_ / "mail.html").string()) + " -o " + Quote(out),
          "send " + Quote((dir_ / "mail.html").string()) + smtp,
          "send --eml " + Quote((dir_ / "mail.eml").string()) + smtp}) {
      SCOPED_TRACE(command + envelope);
      const Outcome run = Run(command + envelope);
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find(c.option + " \"" + c.shown), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(out));
      EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "a server was reached";
    }
  }
  ::close(listener);
}

// A server URL that cannot be used is shown in the error, but never the
// password it carries.
TEST_F(ComposeTest, RefusedServerUrlsAreShownWithoutTheirPassword) {
  Write("mail.eml", "From: kim@example.com\r\n\r\nhello\r\n");
  for (const std::string url : {"smtp://kim:s3cret word@127.0.0.1:1/x",
                                "http://kim:s3cret@127.0.0.1:1", "smtp://kim:s3cret@\x01host"}) {
    SCOPED_TRACE(url);
    const Outcome run = Run("send --eml " + Quote((dir_ / "mail.eml").string()) +
                            " --from kim@example.com --to lee@example.org --smtp " + Quote(url));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("URL: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
  }
}

}  // namespace
