// phong1L_3: a mesh vertex in world x view x projection; its texture coordinates, its object-space normal and the
// ways to the two lights passed on for per-pixel lighting
// Constants: c0-c3 the rows of world x view x projection; c13 the first light: (object-space direction, 0) for a
// directional light, (object-space location, radius) for a point light; c14 the second light's object-space direction

// The way from the vertex to a light, w its range (0: directional, no range).
vec4 ToLight(vec4 light, vec3 position)
{
    return light.w == 0.0 ? vec4(-light.xyz, 0.0) : vec4(light.xyz - position, light.w);
}

vec4 vs_main()
{
    vColor0 = vec4(1.0);
    vTex0 = aTexCoord0;
    vTex4 = vec4(aNormal, 0.0);
    vTex5 = ToLight(c[13], aPosition.xyz);
    vTex6 = vec4(-c[14].xyz, 0.0);
    return mat4(c[0], c[1], c[2], c[3]) * vec4(aPosition.xyz, 1.0);
}
