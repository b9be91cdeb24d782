// shadowVolumeSkin: a skinned shadow-volume vertex: skinned like the mesh, then moved away from the light when its normal faces away
// Constants: c0-c3 the rows of world x view x projection; c4 the light in object space (w > 0 a point, else the direction the light travels); c5.x the extrusion; from c6 three registers per bone

const int kFirstBone = 6;

vec3 Bone(int bone, vec4 value)
{
    int at = kFirstBone + 3 * bone;
    return vec3(dot(c[at], value), dot(c[at + 1], value), dot(c[at + 2], value));
}

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec4 normal = vec4(aNormal, 0.0);
    vec3 blended = vec3(0.0);
    vec3 blendedNormal = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        blended += aBlendWeight0[i] * Bone(int(aBlendIndices0[i]), position);
        blendedNormal += aBlendWeight0[i] * Bone(int(aBlendIndices0[i]), normal);
    }
    vec3 away = c[4].w > 0.0 ? blended - c[4].xyz : c[4].xyz;
    if (dot(blendedNormal, away) > 0.0)
        blended += normalize(away) * c[5].x;
    vColor0 = vec4(0.0);
    return mat4(c[0], c[1], c[2], c[3]) * vec4(blended, 1.0);
}
