// The fixture of the finder and terminal tests: the loopback catalogue publishes one Skill, "pdf-tools" (id
// "r1"), whose guide points at a real git repository that the fake GitHub serves. Install records go to a
// temporary data folder, never to the user's own.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeCatalog.h"
#include "GitRepository.h"
#include "support/FakeGitHub.h"
#include "support/TemporaryFolder.h"
#include "support/TestSettings.h"

namespace ostrel::test {

class PublishedSkill : public ::testing::Test {
protected:
    static TestServer& server() { return processServer(); }

    void SetUp() override {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        server().reset();
        catalog = std::make_unique<FakeCatalog>(server());
        repository.write("pdf/SKILL.md", skillFile("pdf-tools"));
        repository.write("pdf/scripts/run.sh", "#!/bin/sh\necho pdf\n", true);
        writeMoreFiles();
        commit = repository.commit();
        skill = {
            .id = "r1", .name = "pdf-tools", .repository = "octo/tools", .path = "pdf", .commit = commit};
        catalog->add(skill);
        github = std::make_unique<FakeGitHub>(server());
        github->publish("octo/tools", repository.folder());
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    // Further files of the first commit, for a fixture that needs them.
    virtual void writeMoreFiles() {}

    TemporaryFolder data;
    std::unique_ptr<FakeCatalog> catalog;
    std::unique_ptr<FakeGitHub> github;
    GitRepository repository;
    std::string commit;
    FakeCatalog::Skill skill;
};

} // namespace ostrel::test
