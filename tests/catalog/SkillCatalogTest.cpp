/*
 * Checks SkillCatalog's search, publicGuide and reference against a test HTTP server, looking at
 * the requests sent as well as the results. A test builds JSON with resource() or guide(), wraps
 * it with list() or envelope(), routes it to a path, makes the call and compares ids, labels or
 * the exact message. The tests share one server, so the fixture resets it before and after each of
 * them, and a test that counts requests per case resets it in its loop too. HostCheck adds the
 * guides that a Skill search reads when its text names a tool.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>

#include <nlohmann/json.hpp>

#include "catalog/SkillCatalog.h"
#include "support/TestSettings.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using test::TestServer;

// Every test of this program talks to the one server that the process's settings name.
class ProcessServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { test::processServer(); }
};
// GoogleTest takes ownership of the pointer, so nothing here deletes it. Registration happens
// during static initialization because an environment must be known before the tests are run; its
// SetUp then calls processServer() ahead of the first test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ProcessServerEnvironment);

const std::string listPath = "/api/community/resources";

// The defaults describe an item that a search accepts: published, with versionId equal to
// currentVersionId. Tests break one field at a time, so a rejection can be put down to that field.
// The title matters for ranking, which is why relevant items carry the words searched for.
json resource(const std::string& id, const std::string& title, const std::string& type = "skill") {
    return {{"id", id},
            {"type", type},
            {"status", "published"},
            {"currentVersionId", "v1"},
            {"versionId", "v1"},
            {"securityBadge", {{"status", "clear"}}},
            {"content", {{"title", title}, {"summary", "摘要"}}}};
}

// Gives a guide that passes each check publicGuide makes for version v1, with name and displayName
// both equal to the id. The environments argument is the list of hosts with their status; tests
// that don't concern hosts pass an empty array.
json guide(const std::string& id, const json& environments) {
    return {{"id", id},
            {"status", "published"},
            {"name", id},
            {"displayName", id},
            {"versionId", "v1"},
            {"currentVersionId", "v1"},
            {"source",
             {{"provider", "github"},
              {"repository", "acme/skills"},
              {"path", "skills/" + id},
              {"commit", "0123456789abcdef0123456789abcdef01234567"}}},
            {"acquisition", {{"sourcePinned", true}, {"entryPath", "skills/" + id + "/SKILL.md"}}},
            {"security", {{"status", "passed"}, {"checks", json::array()}}},
            {"environments", environments}};
}

std::string envelope(const json& data) {
    return json{{"data", data}}.dump();
}
// Lists are wrapped twice: the items go under "items", and that object under "data", giving
// {"data":{"items":[...]}}. A guide or a single resource sits directly under "data".
std::string list(const json& items) {
    return envelope({{"items", items}});
}

std::string guidePath(const std::string& id) {
    return "/api/community/resources/" + id + "/skill-guide";
}

std::vector<std::string> ids(const std::vector<CatalogResource>& resources) {
    std::vector<std::string> out;
    for (const auto& r : resources) {
        out.push_back(r.id);
    }
    return out;
}

class SkillCatalogTest : public ::testing::Test {
protected:
    TestServer& server = test::processServer();

    void SetUp() override { server.reset(); }
    void TearDown() override { server.reset(); }

    // Answers each search string with its own handler; unknown strings get an empty list.
    void searches(std::map<std::string, TestServer::Handler> byQuery) {
        // The handler takes over the map, because it runs later, when requests arrive, and the
        // argument is gone by then. Some tests call this twice without a reset and rely on the
        // later route replacing the earlier one.
        server.route(listPath, [byQuery = std::move(byQuery)](const httplib::Request& request,
                                                              httplib::Response& response) {
            auto it = byQuery.find(request.get_param_value("q"));
            if (it == byQuery.end()) {
                // An unlisted search string still succeeds, with zero items. A test therefore
                // names just the queries it cares about, and the others can't add a failure of
                // their own.
                TestServer::reply(200, list(json::array()))(request, response);
            } else {
                it->second(request, response);
            }
        });
    }

    std::vector<std::string> listTargets() const {
        std::vector<std::string> targets;
        for (const auto& seen : server.requests()) {
            if (seen.path == listPath) {
                targets.push_back(seen.target);
            }
        }
        // One search sends several requests that can be under way together, so their order of
        // arrival isn't fixed. Sorting makes the comparison stable, and expected lists must be
        // written in byte order: "pdf%20to" comes before "pdf&type", and that before "pdf-to",
        // since % is 0x25, & is 0x26 and - is 0x2D.
        std::ranges::sort(targets);
        return targets;
    }
};

// Lets a test compare text without first checking the kind of failure. A transport failure or a
// cancellation yields the placeholder, which matches none of the expected messages, so the
// comparison fails readably.
std::string message(const Failure& failure) {
    return failure.isMessage() ? failure.description() : "(not a message)";
}

// The text is just a polite request with no subject, so no search string is left. That counts as
// success with an empty result, not as an error, and the server must stay untouched.
TEST_F(SkillCatalogTest, ARequestWithoutSearchesSendsNothing) {
    auto found = SkillCatalog::search("请帮我", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_TRUE(found->empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SkillCatalogTest, SendsTheQueryItemsInOrderAndNothingElse) {
    searches({});
    ASSERT_TRUE(SkillCatalog::search("pdf to markdown", "skill", false, {}));
    // One text becomes three queries: the whole phrase, the single word "pdf" and the hyphenated
    // form that a Skill's name would have. Spaces must be sent as %20, not as a plus sign.
    EXPECT_EQ(listTargets(), (std::vector<std::string>{
                                 "/api/community/resources?limit=24&page=1&q=pdf%20to%20markdown&type=skill",
                                 "/api/community/resources?limit=24&page=1&q=pdf&type=skill",
                                 "/api/community/resources?limit=24&page=1&q=pdf-to-markdown&type=skill",
                             }));
    server.reset();
    searches({});
    ASSERT_TRUE(SkillCatalog::search("写周报", "prompt", false, {}));
    // The Chinese text gives two queries, the whole of 写周报 and 周报 without its verb. Both are
    // percent-encoded as UTF-8, three bytes for each character.
    EXPECT_EQ(listTargets(),
              (std::vector<std::string>{
                  "/api/community/resources?limit=24&page=1&q=%E5%86%99%E5%91%A8%E6%8A%A5&type=prompt",
                  "/api/community/resources?limit=24&page=1&q=%E5%91%A8%E6%8A%A5&type=prompt",
              }));
    // The reset above cleared the record, so this loop sees the requests of the prompt search
    // alone. They must be plain GETs without the headers that an HTTP client might add by itself.
    for (const auto& seen : server.requests()) {
        EXPECT_EQ(seen.method, "GET");
        for (const char* absent : {"Cookie", "Authorization", "User-Agent", "Accept-Encoding"}) {
            EXPECT_EQ(seen.headers.count(absent), 0u) << absent;
        }
    }
}

TEST_F(SkillCatalogTest, KeepsUsableResourcesOfTheTypeBestFirst) {
    json items = json::array();
    json draft = resource("pdf-draft", "pdf-draft · 处理 pdf");
    draft["status"] = "draft";
    json old = resource("pdf-old", "pdf-old · 处理 pdf");
    old["versionId"] = "v0";
    // The unusable items come first in the list, so if the filter let one through it could take a
    // place among the results. They fail for different reasons: status draft, a versionId v0 that
    // isn't the current v1, and the wrong type.
    items.push_back(draft);
    items.push_back(old);
    items.push_back(resource("pdf-prompt", "pdf-prompt · 处理 pdf", "prompt"));
    for (int i = 0; i < 10; ++i) {
        items.push_back(resource("pdf-" + std::to_string(i), "pdf-" + std::to_string(i) + " · 处理 pdf"));
    }
    items.push_back(resource("cooking", "cooking · 做菜"));
    searches({{"pdf", TestServer::reply(200, list(items))}});
    auto found = SkillCatalog::search("pdf", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    // Ten usable items match equally well, yet eight are expected: a search returns no more than
    // that. pdf-8 and pdf-9 are cut off, and "cooking" is absent because it has nothing to do with
    // the text.
    EXPECT_EQ(ids(*found), (std::vector<std::string>{"pdf-0", "pdf-1", "pdf-2", "pdf-3", "pdf-4", "pdf-5",
                                                     "pdf-6", "pdf-7"}));
}

TEST_F(SkillCatalogTest, FailsOnlyWhenNothingRankedAndASearchFailed) {
    const std::string text = "用 Claude Code 处理 pdf"; // searches "用 处理 pdf", "pdf", "处理"
    // The item has the type searched for, so its relevance alone must exclude it. As a Skill it
    // would be dropped for its type, and the cases using it would show nothing about ranking.
    const std::string irrelevant = list(json::array({resource("cooking", "cooking · 做菜", "prompt")}));
    struct Case {
        const char* name;
        std::map<std::string, TestServer::Handler> answers;
        std::optional<std::string> error;
        size_t found;
    };
    // A failed search is reported only if no other search supplied a relevant item. In the first
    // case "pdf" fails and "处理" brings nothing useful, so the result may be incomplete and is an
    // error. In the last case "用 处理 pdf" fails but "pdf" finds one item, and that is a success. An
    // item lacking required fields fails the search that returned it.
    const Case cases[] = {
        {"one failed, others irrelevant",
         {{"pdf", TestServer::reply(500, "")}, {"处理", TestServer::reply(200, irrelevant)}},
         "资源库暂时不可用，请检查网络后重试。",
         0},
        {"one undecodable item, others empty",
         {{"pdf",
           TestServer::reply(200, R"({"data":{"items":[{"id":"a","type":"skill","status":"published"}]}})")}},
         "资源库暂时不可用，请检查网络后重试。",
         0},
        {"one redirected, others empty",
         {{"pdf", TestServer::redirect(302, server.url(listPath + "?q=other"))}},
         "资源库暂时不可用，请检查网络后重试。",
         0},
        {"all failed",
         {{"用 处理 pdf", TestServer::reply(429, "")},
          {"pdf", TestServer::reply(429, "")},
          {"处理", TestServer::reply(503, "")}},
         "资源库暂时不可用，请检查网络后重试。",
         0},
        {"all succeeded with nothing relevant",
         {{"pdf", TestServer::reply(200, irrelevant)}},
         std::nullopt,
         0},
        {"one failed, another found something",
         {{"用 处理 pdf", TestServer::reply(404, "")},
          {"pdf", TestServer::reply(
                      200, list(json::array({resource("pdf-tools", "pdf-tools · 处理 pdf", "prompt")})))}},
         std::nullopt,
         1},
    };
    for (const auto& c : cases) {
        server.reset();
        searches(c.answers);
        auto found = SkillCatalog::search(text, "prompt", false, {});
        if (c.error) {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(message(found.error()), *c.error) << c.name;
        } else {
            ASSERT_TRUE(found) << c.name << ": " << found.error().description();
            EXPECT_EQ(found->size(), c.found) << c.name;
        }
        // Three requests are due in each case, whatever the answers. This also shows that a
        // redirect isn't followed: its target is the list path with q=other, so following it would
        // make four, and that query would be answered with a valid empty list.
        EXPECT_EQ(server.requestCount(listPath), 3u) << c.name;
    }
}

TEST_F(SkillCatalogTest, MapsEveryAnswerOfARead) {
    const json valid = guide("pdf-tools", json::array());
    struct Case {
        const char* name;
        TestServer::Handler handler;
        std::string error;
    };
    // Where status alone must decide, as for 500 and 201, the body is a valid guide, so code that
    // parsed the body regardless would wrongly succeed. "200 without data" sends that same guide
    // without its envelope, which must be rejected as well.
    const Case cases[] = {
        {"404", TestServer::reply(404, "{}"), "这项资源已不可用。"},
        {"410", TestServer::reply(410, ""), "这项资源已不可用。"},
        {"429", TestServer::reply(429, ""), "搜索较频繁，请稍后再试。"},
        {"500", TestServer::reply(500, envelope(valid)), "暂时无法读取资源库，请检查网络。"},
        {"403", TestServer::reply(403, ""), "暂时无法读取资源库，请检查网络。"},
        {"201", TestServer::reply(201, envelope(valid)), "暂时无法读取资源库，请检查网络。"},
        {"204", TestServer::reply(204, ""), "暂时无法读取资源库，请检查网络。"},
        {"301", TestServer::redirect(301, server.url("/elsewhere")), "资源地址已变更，请重新打开。"},
        {"302 on the same site", TestServer::redirect(302, server.url(guidePath("pdf-tools") + "?v=2")),
         "资源地址已变更，请重新打开。"},
        {"307", TestServer::redirect(307, server.url("/elsewhere")), "资源地址已变更，请重新打开。"},
        {"200 not JSON", TestServer::reply(200, "<html>"), "未能核对资源库返回的资料。请重新加载。"},
        {"200 without data", TestServer::reply(200, valid.dump()), "未能核对资源库返回的资料。请重新加载。"},
        {"200 null guide", TestServer::reply(200, R"({"data":null})"),
         "未能核对资源库返回的资料。请重新加载。"},
    };
    // The redirect target serves a valid guide on purpose. If a redirect were followed, the read
    // would succeed and the case would fail at once.
    server.route("/elsewhere", TestServer::reply(200, envelope(valid)));
    for (const auto& c : cases) {
        server.route(guidePath("pdf-tools"), c.handler);
        auto got = SkillCatalog::publicGuide("pdf-tools", std::nullopt, {});
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(message(got.error()), c.error) << c.name;
    }
    EXPECT_EQ(server.requestCount("/elsewhere"), 0u);
    // The server isn't reset between cases, so the count adds up to one request per case, 13 in
    // all. A retry, or following the 302 that leads back to the same path, would raise it.
    EXPECT_EQ(server.requestCount(guidePath("pdf-tools")), std::size(cases));
}

TEST_F(SkillCatalogTest, PassesTransportFailuresOnUnchanged) {
    // The body given has 8 bytes where 5000 are announced, so the answer ends early. This must
    // surface as a transport failure and not be turned into the message for unreadable data,
    // although the fragment isn't valid JSON either.
    server.route(guidePath("pdf-tools"), TestServer::announcing(5000, "{\"data\":"));
    auto got = SkillCatalog::publicGuide("pdf-tools", std::nullopt, {});
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().isTransport()) << got.error().description();
}

// A Skill is read from its skill-guide path and a prompt from the plain resource path, so both
// routes are needed. In a search a 429 counts like other failures and gives the general message; a
// single read names the throttling.
TEST_F(SkillCatalogTest, ThrottlingOfASingleReadIsNamed) {
    server.route(guidePath("pdf-tools"), TestServer::reply(429, ""));
    server.route("/api/community/resources/weekly", TestServer::reply(429, ""));
    EXPECT_EQ(message(SkillCatalog::publicGuide("pdf-tools", "v1", {}).error()), "搜索较频繁，请稍后再试。");
    EXPECT_EQ(message(SkillCatalog::reference("weekly", "prompt", "v1", {}).error()),
              "搜索较频繁，请稍后再试。");
}

TEST_F(SkillCatalogTest, GivesOnlyPublicGuidesOfTheVersionAsked) {
    json risky = guide("pdf-tools", json::array());
    risky["security"]["status"] = "failed";
    json hidden = guide("pdf-tools", json::array());
    hidden["status"] = "archived";
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> version;
        json answer;
        std::optional<std::string> error;
    };
    // Without a version any current guide will do; with one, it must equal the guide's. A changed
    // version, a guide that is no longer published and a guide with another id share one message,
    // while a failed security status has its own.
    const Case cases[] = {
        {"public, any version", "pdf-tools", std::nullopt, guide("pdf-tools", json::array()), std::nullopt},
        {"public, that version", "pdf-tools", "v1", guide("pdf-tools", json::array()), std::nullopt},
        {"another version", "pdf-tools", "v0", guide("pdf-tools", json::array()),
         "这个版本已更新或停止公开。请回到资源库重新选择。"},
        {"no longer public", "pdf-tools", std::nullopt, hidden,
         "这个版本已更新或停止公开。请回到资源库重新选择。"},
        {"another resource's guide", "pdf-tools", std::nullopt, guide("other", json::array()),
         "这个版本已更新或停止公开。请回到资源库重新选择。"},
        {"risky source", "pdf-tools", std::nullopt, risky, "来源检查发现风险，已停止操作。请查看资源详情。"},
    };
    for (const auto& c : cases) {
        server.route(guidePath(c.id), TestServer::reply(200, envelope(c.answer)));
        auto got = SkillCatalog::publicGuide(c.id, c.version, {});
        if (c.error) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(message(got.error()), *c.error) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name << ": " << got.error().description();
            EXPECT_EQ(got->name, "pdf-tools") << c.name;
        }
    }
}

TEST_F(SkillCatalogTest, RefusesIdentifiersThatMayNotReachAPath) {
    // The id becomes part of a URL path, so it is checked before use. Slashes and dots could lead
    // to another path, a space or an empty id isn't an identifier, and 129 characters are too
    // many. The empty request list at the end proves that the refusal comes first.
    for (const std::string& id :
         std::vector<std::string>{"pdf.tools", "", "a/b", "../x", "pdf tools", std::string(129, 'a')}) {
        auto got = SkillCatalog::publicGuide(id, std::nullopt, {});
        ASSERT_FALSE(got) << id;
        EXPECT_EQ(message(got.error()), "无法识别这项资源。") << id;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SkillCatalogTest, NarrowsASkillSearchToTheExactName) {
    const json items = json::array({resource("pdf-tools", "pdf-tools · pdf to markdown"),
                                    resource("pdf-to-markdown", "pdf-to-markdown · pdf to markdown")});
    // The better match is second in the list, so the result can't come from taking the first item.
    // The words of "pdf to markdown" joined with hyphens equal the id pdf-to-markdown, and that
    // leaves this item alone in the result.
    searches({{"pdf", TestServer::reply(200, list(items))}});
    auto found = SkillCatalog::search("pdf to markdown", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(ids(*found), std::vector<std::string>{"pdf-to-markdown"});

    // Without a resource of that exact name nothing is narrowed.
    searches({{"pdf", TestServer::reply(200, list(json::array({items[0]})))}});
    found = SkillCatalog::search("pdf to markdown", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(ids(*found), std::vector<std::string>{"pdf-tools"});
}

TEST_F(SkillCatalogTest, PromptSearchesNeitherNarrowNorCheckHosts) {
    const json items =
        json::array({resource("pdf-tools", "pdf-tools · pdf to markdown", "prompt"),
                     resource("pdf-to-markdown-codex", "pdf-to-markdown-codex · pdf to markdown", "prompt")});
    searches({{"pdf", TestServer::reply(200, list(items))}});
    // The same text in a Skill search would narrow to pdf-to-markdown-codex and then read its
    // guide, because it names codex. For prompts both items must stay, without a platform note,
    // and the list must be the one path requested.
    auto found = SkillCatalog::search("pdf to markdown codex", "prompt", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(found->size(), 2u);
    for (const auto& r : *found) {
        EXPECT_FALSE(r.platformNote) << r.id;
    }
    for (const auto& seen : server.requests()) {
        EXPECT_EQ(seen.path, listPath);
    }
}

class HostCheck : public SkillCatalogTest {
protected:
    // Five relevant Skills that rank a, b, c, d, e.
    void fiveResults() {
        json items = json::array();
        for (const char* id : {"pdf-a", "pdf-b", "pdf-c", "pdf-d", "pdf-e"}) {
            items.push_back(resource(id, std::string(id) + " · 处理 pdf"));
        }
        searches({{"pdf", TestServer::reply(200, list(items))}});
    }
    // The Handler overload sets any answer, such as an error or a guide altered by hand. The JSON
    // overload is for the usual case, a valid guide whose environments alone matter.
    void guideOf(const std::string& id, TestServer::Handler handler) { server.route(guidePath(id), handler); }
    void guideOf(const std::string& id, const json& environments) {
        guideOf(id, TestServer::reply(200, envelope(guide(id, environments))));
    }
    // A verified codex entry always precedes the one asked for, so code that read the first entry
    // without comparing ids would see "verified" and fail the tests. Since the first entry for a
    // host counts, host("codex", "unsupported") would still read as verified.
    static json host(const std::string& id, const std::string& status) {
        return json::array({{{"id", "codex"}, {"status", "verified"}}, {{"id", id}, {"status", status}}});
    }
};

// The three best results are a, b and c. The guide of c has no claudeCode entry, so c is dropped;
// a is untested and moves behind the verified b. Although d is verified, it doesn't take the free
// place: its guide isn't even requested, and neither is that of e.
TEST_F(HostCheck, KeepsAtMostTheBestThreeVerifiedFirst) {
    fiveResults();
    guideOf("pdf-a", host("claudeCode", "untested"));
    guideOf("pdf-b", host("claudeCode", "verified"));
    guideOf("pdf-c", json::array({{{"id", "codex"}, {"status", "verified"}}}));
    guideOf("pdf-d", host("claudeCode", "verified"));
    auto found = SkillCatalog::search("用 Claude Code 处理 pdf", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_EQ(ids(*found), (std::vector<std::string>{"pdf-b", "pdf-a"}));
    EXPECT_EQ((*found)[0].platformNote, "Claude Code 已验证");
    EXPECT_EQ((*found)[1].platformNote, "Claude Code 兼容性未验证");
    EXPECT_EQ(server.requestCount(guidePath("pdf-d")), 0u);
    EXPECT_EQ(server.requestCount(guidePath("pdf-e")), 0u);
}

// The three guides fail in different ways: a can't be read, b says unsupported, and c is now at v2
// while the list offered v1. Nothing is kept and one guide is unread, so support is unknown and
// the search fails. Routes stay in place between the steps, so each step changes just the guides
// it names.
TEST_F(HostCheck, DropsWhatItCannotConfirm) {
    fiveResults();
    json changed = guide("pdf-c", host("claudeCode", "verified"));
    changed["versionId"] = "v2";
    guideOf("pdf-a", TestServer::reply(500, ""));
    guideOf("pdf-b", host("claudeCode", "unsupported"));
    guideOf("pdf-c", TestServer::reply(200, envelope(changed)));
    auto found = SkillCatalog::search("用 Claude Code 处理 pdf", "skill", false, {});
    ASSERT_FALSE(found);
    EXPECT_EQ(message(found.error()), "暂时无法核对 Claude Code 的支持情况，请稍后再试。");

    // A dropped guide that was read is no reason to fail: the answer is simply empty.
    guideOf("pdf-a", host("claudeCode", "unsupported"));
    found = SkillCatalog::search("用 Claude Code 处理 pdf", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_TRUE(found->empty());

    // A missing guide does not matter while another one is kept.
    guideOf("pdf-a", TestServer::reply(404, ""));
    guideOf("pdf-c", host("claudeCode", "verified"));
    found = SkillCatalog::search("用 Claude Code 处理 pdf", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(ids(*found), std::vector<std::string>{"pdf-c"});
}

TEST_F(HostCheck, TheFirstEntryForTheHostCounts) {
    fiveResults();
    const auto twice = [](const char* first, const char* second) {
        return json::array(
            {{{"id", "claudeCode"}, {"status", first}}, {{"id", "claudeCode"}, {"status", second}}});
    };
    // Entries for one host can contradict each other, and the order decides. For a the first is
    // "unsupported", so it is dropped despite the later "verified"; b counts as untested, and c as
    // verified, which puts it ahead of b.
    guideOf("pdf-a", twice("unsupported", "verified"));
    guideOf("pdf-b", twice("untested", "verified"));
    guideOf("pdf-c", twice("verified", "unsupported"));
    auto found = SkillCatalog::search("用 Claude Code 处理 pdf", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_EQ(ids(*found), (std::vector<std::string>{"pdf-c", "pdf-b"}));
    EXPECT_EQ((*found)[0].platformNote, "Claude Code 已验证");
    EXPECT_EQ((*found)[1].platformNote, "Claude Code 兼容性未验证");
}

TEST_F(HostCheck, TheNamedToolStaysInTheExactName) {
    // "pdf to markdown codex" asks for the Skill named pdf-to-markdown-codex; pdf-to-markdown is no exact
    // match, so without that Skill nothing is narrowed and both go to the host check.
    const json plain = resource("pdf-to-markdown", "pdf-to-markdown · pdf to markdown");
    const json forCodex = resource("pdf-to-markdown-codex", "pdf-to-markdown-codex · pdf to markdown");
    guideOf("pdf-to-markdown", host("codex", "verified"));
    guideOf("pdf-to-markdown-codex", host("codex", "verified"));

    searches({{"pdf", TestServer::reply(200, list(json::array({plain, forCodex})))}});
    auto found = SkillCatalog::search("pdf to markdown codex", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(ids(*found), std::vector<std::string>{"pdf-to-markdown-codex"});
    // Narrowing comes before the host check, so the guide of the item that was ruled out isn't
    // read, even though it would have been verified.
    EXPECT_EQ(server.requestCount(guidePath("pdf-to-markdown")), 0u);

    // Clears the request counts, so the single guide read expected below belongs to the second
    // search. The guide and the list are then routed anew.
    server.reset();
    guideOf("pdf-to-markdown", host("codex", "verified"));
    searches({{"pdf", TestServer::reply(200, list(json::array({plain})))}});
    found = SkillCatalog::search("pdf to markdown codex", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(ids(*found), std::vector<std::string>{"pdf-to-markdown"});
    EXPECT_EQ(server.requestCount(guidePath("pdf-to-markdown")), 1u);
}

TEST_F(HostCheck, FailsWhenTheOnlyGuideIsMissing) {
    searches({{"pdf", TestServer::reply(200, list(json::array({resource("pdf-a", "pdf-a · 处理 pdf")})))}});
    // A null guide sent with status 200 counts as unreadable, just like a 503. With one result and
    // no readable guide, the search must fail with the tool's name in the message, not return an
    // empty list.
    for (const auto& answer : {TestServer::reply(200, R"({"data":null})"), TestServer::reply(503, "")}) {
        guideOf("pdf-a", answer);
        auto found = SkillCatalog::search("codex pdf 工具", "skill", false, {});
        ASSERT_FALSE(found);
        EXPECT_EQ(message(found.error()), "暂时无法核对 Codex 的支持情况，请稍后再试。");
    }
    // The same search succeeds as soon as the guide can be read, so the earlier failures must not
    // be remembered.
    guideOf("pdf-a", host("codex", "verified"));
    auto found = SkillCatalog::search("codex pdf 工具", "skill", false, {});
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].platformNote, "Codex 已验证");
}

TEST_F(SkillCatalogTest, BuildsSkillReferences) {
    json unknown = guide("pdf-tools", json::array());
    unknown["source"]["provider"] = "gitlab";
    json oddRepository = guide("pdf-tools", json::array());
    oddRepository["source"]["repository"] = "acme/skills/extra";
    json unnamed = guide("pdf-tools", json::array());
    unnamed["name"] = "pdf tools";
    struct Case {
        const char* name;
        json answer;
        std::optional<std::string> label;
        std::optional<std::string> error;
    };
    // The repository is shown only for the provider "github" and a name of the form owner/name;
    // "acme/skills/extra" has one part too many. Otherwise a fixed source text stands in and the
    // reference is still built. A name with a space is different: it stops the reference with an
    // error.
    const Case cases[] = {
        {"github", guide("pdf-tools", json::array()), "参考方法：pdf-tools · acme/skills", std::nullopt},
        {"unknown provider", unknown, "参考方法：pdf-tools · 维莫奥屿", std::nullopt},
        {"odd repository", oddRepository, "参考方法：pdf-tools · 维莫奥屿", std::nullopt},
        {"no standard name", unnamed, std::nullopt, "该资源缺少标准名称，请查看资源详情。"},
    };
    for (const auto& c : cases) {
        server.route(guidePath("pdf-tools"), TestServer::reply(200, envelope(c.answer)));
        auto got = SkillCatalog::reference("pdf-tools", "skill", "v1", {});
        if (c.error) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(message(got.error()), *c.error) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name << ": " << got.error().description();
            EXPECT_EQ(got->label, *c.label) << c.name;
            EXPECT_EQ(got->link, server.origin() + "/community/skills/pdf-tools?versionId=v1") << c.name;
        }
    }
    server.route(guidePath("pdf-tools"), TestServer::reply(200, envelope(guide("pdf-tools", json::array()))));
    // The guide served is v1 but v9 is asked for, so reference applies the same version rule as
    // publicGuide and gives the same message.
    EXPECT_EQ(message(SkillCatalog::reference("pdf-tools", "skill", "v9", {}).error()),
              "这个版本已更新或停止公开。请回到资源库重新选择。");
}

TEST_F(SkillCatalogTest, BuildsPromptReferences) {
    const std::string path = "/api/community/resources/weekly";
    json draft = resource("weekly", "周报", "prompt");
    draft["status"] = "draft";
    struct Case {
        const char* name;
        json answer;
        std::optional<std::string> label;
    };
    // A title with unsuitable characters or of 61 letters is replaced by a general label, and the
    // reference still succeeds. A wrong type, version, id or status is an error. In "another
    // version" both version fields are v2, so the resource is consistent in itself and fails
    // solely because v1 was asked for.
    const Case cases[] = {
        {"plain title", resource("weekly", "周报 写作（简版）· Weekly-2", "prompt"),
         "参考方法：周报 写作（简版）· Weekly-2 · 维莫奥屿"},
        {"emoji title", resource("weekly", "周报 🚀", "prompt"), "参考方法：公开提示词 · 维莫奥屿"},
        {"title too long", resource("weekly", std::string(61, 'a'), "prompt"),
         "参考方法：公开提示词 · 维莫奥屿"},
        {"a Skill", resource("weekly", "周报"), std::nullopt},
        {"another version",
         [] {
             json changed = resource("weekly", "周报", "prompt");
             changed["versionId"] = changed["currentVersionId"] = "v2";
             return changed;
         }(),
         std::nullopt},
        {"another id", resource("monthly", "周报", "prompt"), std::nullopt},
        {"not public", draft, std::nullopt},
    };
    for (const auto& c : cases) {
        server.route(path, TestServer::reply(200, envelope(c.answer)));
        auto got = SkillCatalog::reference("weekly", "prompt", "v1", {});
        if (c.label) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().description();
            EXPECT_EQ(got->label, *c.label) << c.name;
            EXPECT_EQ(got->link, server.origin() + "/community/prompts/weekly?versionId=v1") << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(message(got.error()), "该提示词已更新或停止公开，请重新查找。") << c.name;
        }
    }
    // Here required fields are missing, so the answer can't be decoded. That gives the message for
    // unreadable data, not the one for a prompt that has changed.
    server.route(path, TestServer::reply(200, R"({"data":{"id":"weekly","type":"prompt"}})"));
    EXPECT_EQ(message(SkillCatalog::reference("weekly", "prompt", "v1", {}).error()),
              "未能核对资源库返回的资料。请重新加载。");
}

TEST_F(SkillCatalogTest, RefusesMalformedReferencesBeforeAnyRequest) {
    struct Case {
        std::string id;
        std::string kind;
        std::optional<std::string> version;
    };
    // Unlike publicGuide, reference needs a version, for both kinds. The kind must be exactly
    // "prompt" or "skill"; the plural "prompts" appears in the link's path but isn't accepted as a
    // kind. Id and version may not contain a dot.
    const Case cases[] = {
        {"weekly", "prompt", std::nullopt},
        {"weekly", "skill", std::nullopt},
        {"weekly", "prompt", "v.1"},
        {"week.ly", "prompt", "v1"},
        {"weekly", "prompts", "v1"},
        {"weekly", "guide", "v1"},
        {"", "skill", "v1"},
    };
    for (const auto& c : cases) {
        auto got = SkillCatalog::reference(c.id, c.kind, c.version, {});
        ASSERT_FALSE(got) << c.id << " " << c.kind;
        EXPECT_EQ(message(got.error()), "无法核对来源版本，请回到资源库重新选择。") << c.id << " " << c.kind;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SkillCatalogTest, CancellingASearchEndsItWhileTheServerHoldsItsRequests) {
    struct Case {
        const char* name;
        const char* text;
        std::string heldPath;
        size_t held;
    };
    // A search can be waiting at two stages. For the first, the list path is held and all three
    // searches must be pending together; for the second, the list answers at once and the one
    // guide is held.
    const Case cases[] = {
        {"during the searches", "用 Claude Code 处理 pdf", listPath, 3},
        {"during the host check", "codex pdf 工具", guidePath("pdf-a"), 1},
    };
    for (const auto& c : cases) {
        server.reset();
        if (c.heldPath == listPath) {
            server.route(listPath, server.delayed(60s, TestServer::reply(200, list(json::array()))));
        } else {
            searches({{"pdf",
                       TestServer::reply(200, list(json::array({resource("pdf-a", "pdf-a · 处理 pdf")})))}});
            server.route(c.heldPath, server.delayed(60s, TestServer::reply(200, R"({"data":null})")));
        }
        // Declared before the future so that it outlives it. The task uses this object by
        // reference, and the destructor of a future from std::async waits for the task, also when
        // an assertion leaves the test early.
        std::stop_source stop;
        // The launch policy is needed: a deferred task wouldn't start until get(), so no request
        // would arrive and wait_for would never report ready.
        auto pending = std::async(std::launch::async, [&] {
            return SkillCatalog::search(c.text, "skill", false, stop.get_token());
        });
        // Stopping any earlier could cancel the search before it reached the stage under test.
        // Once the held requests have arrived, the search is known to be waiting on the server.
        ASSERT_TRUE(server.waitForRequests(c.heldPath, c.held, 10s)) << c.name;
        stop.request_stop();
        // The answers are held for 60 seconds, so a result within 5 can only come from the stop
        // request.
        ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << c.name;
        auto found = pending.get();
        ASSERT_FALSE(found) << c.name;
        // Cancellation must keep its own failure value. Unanswered searches or an unread guide
        // would otherwise look like an unavailable library or an unknown host status.
        EXPECT_EQ(found.error(), Failure::cancelled()) << c.name;
    }
}

} // namespace
} // namespace ostrel
