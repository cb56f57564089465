/*
 * Hands out the one set of element tables that the process shares, and checks a face rule before
 * an integration loop indexes its arrays.
 */
#include "kalvix/elements/element_tables.hpp"

#include "platform/fatal.hpp"

#include <string>

namespace kalvix::elements {

ElementTables& element_tables()
{
    static ElementTables tables;
    return tables;
}

const FaceRule& FaceRuleTable::integration_rule(std::int32_t type) const
{
    const std::string table = "face rules of the " + std::to_string(node_count) + "-node element";
    if (type < 1 || type > max_faces)
        platform::fatal_stop(table + ": face type " + std::to_string(type) + " is outside 1.." +
                             std::to_string(max_faces));
    const FaceRule& rule = (*this)(type);
    // Points, weights and shape columns must all agree with point_count, so that one loop up to
    // point_count stays inside each of them.
    if (rule.point_count < 1 || rule.points.size() != rule.point_count || rule.weights.size() != rule.point_count ||
        rule.shape.cols() != rule.point_count || rule.shape.rows() != node_count)
        platform::fatal_stop(table + ": face type " + std::to_string(type) + " has no integration points");
    return rule;
}

}  // namespace kalvix::elements
