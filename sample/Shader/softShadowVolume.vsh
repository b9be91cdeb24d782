// softShadowVolume: a shadow-volume vertex already built on the CPU: w 1 marks the far copy, moved away from the light
// Constants: c0-c3 the rows of world x view x projection; c4 the light in object space (w > 0 a point, else the direction the light travels); c5.x the extrusion length

vec4 vs_main()
{
    vec3 position = aPosition.xyz;
    if (aPosition.w != 0.0) {
        vec3 away = c[4].w > 0.0 ? position - c[4].xyz : c[4].xyz;
        position += normalize(away) * c[5].x;
    }
    vColor0 = vec4(0.0);
    return mat4(c[0], c[1], c[2], c[3]) * vec4(position, 1.0);
}
