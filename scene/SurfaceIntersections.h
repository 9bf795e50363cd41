#pragma once

// Surface intersections ("Surface Intersections..."): where two surfaces pass through each
// other there is no mesh edge, yet the drawing needs a line. After the edge pass every clip
// triangle whose face's intersection set generates is intersected with each clip triangle of
// the tree nodes its box meets whose set receives; each crossing becomes a line through
// EmitEdgeSegment with the set, node, face and colours of one of the two, chosen by priority.
//
// A triangle generates (receives) when its face has an intersection set with `isectGenerate`
// (`isectReceive`), it is not null, and the set wants its facing. Per generating triangle G and
// candidate R, in the tree's order:
//
//     1. R receives; G's and R's boxes overlap (closed intervals)
//     2. pairing: R's set does not generate, G's does not receive, or G's owner is the lower;
//        with both sets generating and receiving and one owner, G's face is the lower and not
//        R's neighbour (a pair found from both sides is computed once, adjacent faces never)
//     3. IntersectTriangleTriangle on the screen points: segment X0-X1
//     4. at least o_max_epsilon_minlen pixels in x or in y
//     5. the chosen side C: the higher isectPriority; on equal ones the node of the smaller
//        `size`, R when the sizes are equal
//     6. colour: C's set's base colour for C's material; shaded colours (sources 5, 6, 7) and
//        then vertex colours blended by the barycentric weights of X0 and X1 in C's screen
//        triangle (the last one wins)
//     7. EmitEdgeSegment with C's set, owner and face, flags 0x14020 and C's facing
//
// The pass only reads the frame's geometry; it writes the picture and the context's current
// line colour. It stops at once when the abort byte is set.

#include <cstdint>

class LEmissionContext;
class LLineExtractor;

/// Emits the surface intersections of the generating clip triangles with indices `first` to
/// `end` - 1 (clamped to the frame's clip triangles) into the context's picture, in order.
void ComputeSurfaceIntersections(LEmissionContext& context, int32_t first, int32_t end);

/// Emits the surface intersections of every clip triangle of the frame.
void ComputeSurfaceIntersections(LEmissionContext& context);

/// Emits the surface intersections of every clip triangle of `x`'s frame into `context` on the
/// extractor's workers: chunks of generating triangles, each with a context of its own, joined
/// in chunk order (ExtractionChunks.h); with one worker the pass above.
void ComputeSurfaceIntersections(LLineExtractor& x, LEmissionContext& context);
