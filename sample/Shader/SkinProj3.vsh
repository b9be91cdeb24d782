// SkinProj3: skinProj for shader model 3 devices: a skinned vertex (up to
// four bones blended) with the projector's texture coordinates.
// Constants: c0-c3 world x view x projection; c4-c7 the projector matrix
// (object space to the projected texture's space); from c15 three
// registers per bone, the first three rows of its transposed matrix.

const int kFirstBone = 15;

vec3 Bone(int bone, vec4 position)
{
    int at = kFirstBone + 3 * bone;
    return vec3(dot(c[at], position), dot(c[at + 1], position), dot(c[at + 2], position));
}

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec3 blended = vec3(0.0);
    for (int i = 0; i < 4; ++i)
        if (aBlendIndices0[i] >= 0.0)
            blended += aBlendWeight0[i] * Bone(int(aBlendIndices0[i]), position);
    vec4 skinned = vec4(blended, 1.0);
    vTex0 = mat4(c[4], c[5], c[6], c[7]) * skinned;
    vColor0 = vec4(1.0);
    return mat4(c[0], c[1], c[2], c[3]) * skinned;
}
