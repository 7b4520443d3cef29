// Merges the result lists of a request's searches into one ranking: each relevant resource keeps its best
// rank, and the order is total, so it does not depend on the order in which the lists arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/CatalogResource.h"
#include "catalog/Query.h"

namespace ostrel::SkillCatalog {

class Ranking {
public:
    static constexpr std::size_t kept = 8;

    explicit Ranking(Query query) : query_(std::move(query)) {}

    const Query& query() const { return query_; }

    // Scores the list that search `search` (its index in `query().searches`) returned, in the service's
    // order, and keeps each resource whose score is above 0 under its best rank. At an equal rank the
    // record merged first stays.
    void merge(std::size_t search, std::span<const CatalogResource> list);

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // Highest rank first, equal ranks by `id` in ascending byte order; at most `limit` resources.
    std::vector<CatalogResource> top(std::size_t limit = kept) const;

    // score × 100 − search × 4 − position.
    static std::int64_t rank(std::int64_t score, std::size_t search, std::size_t position);

private:
    struct Entry {
        std::int64_t rank;
        CatalogResource resource;
    };

    Query query_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace ostrel::SkillCatalog
