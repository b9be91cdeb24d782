// perPixelLightingSkin1L_3: a skinned vertex: up to four bones blended, then world x view x projection; its texture
// coordinates, its skinned normal and the ways to the two lights passed on for per-pixel lighting
// Constants: c0-c3 the rows of world x view x projection; c13 the first light: (object-space direction, 0) for a
// directional light, (object-space location, radius) for a point light; c14 the second light's object-space
// direction; from c15 three registers per bone, the first three rows of its transposed matrix

const int kFirstBone = 15;

// A point (w 1) or a direction (w 0) moved by a bone.
vec3 Bone(int bone, vec4 value)
{
    int at = kFirstBone + 3 * bone;
    return vec3(dot(c[at], value), dot(c[at + 1], value), dot(c[at + 2], value));
}

// The way from the vertex to a light, w its range (0: directional, no range).
vec4 ToLight(vec4 light, vec3 position)
{
    return light.w == 0.0 ? vec4(-light.xyz, 0.0) : vec4(light.xyz - position, light.w);
}

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec4 normal = vec4(aNormal, 0.0);
    vec3 blended = vec3(0.0);
    vec3 turned = vec3(0.0);
    // An empty influence comes as bone -1.
    for (int i = 0; i < 4; ++i) {
        int bone = int(aBlendIndices0[i]);
        if (bone < 0)
            continue;
        blended += aBlendWeight0[i] * Bone(bone, position);
        turned += aBlendWeight0[i] * Bone(bone, normal);
    }
    vColor0 = vec4(1.0);
    vTex0 = aTexCoord0;
    vTex4 = vec4(turned, 0.0);
    vTex5 = ToLight(c[13], blended);
    vTex6 = vec4(-c[14].xyz, 0.0);
    return mat4(c[0], c[1], c[2], c[3]) * vec4(blended, 1.0);
}
