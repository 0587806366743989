// The three constraints, each applied to the bones it names once their
// world transforms are known; each leaves the bones below those it moved
// up to date.
#pragma once

namespace skel {

class Skeleton;
struct IkConstraint;
struct TransformConstraint;
struct PathConstraint;

void IkConstraint_Apply(Skeleton& skeleton, const IkConstraint& constraint);
void TransformConstraint_Apply(Skeleton& skeleton, const TransformConstraint& constraint);
void PathConstraint_Apply(Skeleton& skeleton, const PathConstraint& constraint);

}  // namespace skel
