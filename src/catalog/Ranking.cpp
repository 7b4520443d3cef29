/*
 * Collects scored resources by id and returns the best of them. merge may be called once for each
 * search, in whatever order the answers come; it scores with the stored query and keeps the higher
 * rank for a repeated id. top leaves the entries as they are, so it can be called between merges.
 */
#include "catalog/Ranking.h"

#include <algorithm>

namespace ostrel::SkillCatalog {

std::int64_t Ranking::rank(std::int64_t score, std::size_t search, std::size_t position) {
    // Score 12 at position 3 of search 1 gives 1200 − 4 − 3 = 1193. The casts come first because
    // unsigned subtraction would wrap around.
    return score * 100 - static_cast<std::int64_t>(search) * 4 - static_cast<std::int64_t>(position);
}

void Ranking::merge(std::size_t search, std::span<const CatalogResource> list) {
    for (std::size_t position = 0; position < list.size(); ++position) {
        const CatalogResource& resource = list[position];
        const std::int64_t score = query_.score(resource);
        if (score <= 0) {
            continue;
        }
        const std::int64_t ranked = rank(score, search, position);
        auto found = entries_.find(resource.id);
        if (found == entries_.end()) {
            entries_.emplace(resource.id, Entry{ranked, resource});
        } else if (found->second.rank < ranked) {
            found->second = Entry{ranked, resource};
        }
    }
}

std::vector<CatalogResource> Ranking::top(std::size_t limit) const {
    // Sorting pointers avoids moving whole resources; only those returned are copied.
    std::vector<const Entry*> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) {
        ordered.push_back(&entry);
    }
    std::ranges::sort(ordered, [](const Entry* a, const Entry* b) {
        if (a->rank != b->rank) {
            return a->rank > b->rank;
        }
        return a->resource.id < b->resource.id;
    });
    std::vector<CatalogResource> best;
    for (std::size_t i = 0; i < ordered.size() && i < limit; ++i) {
        best.push_back(ordered[i]->resource);
    }
    return best;
}

} // namespace ostrel::SkillCatalog
